// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptRun.h"

#include "ScriptSite.h"
#include "ScriptletBridge.h"

#include <QJSEngine>

#include <stdexcept>
#include <thread>

namespace quillor {

namespace {

// The name the engine gives the script text in its stack traces.
const QString kSourceName = QStringLiteral("quillor-script");

struct SourcePosition {
    bool found = false;
    int line = 0;   // 1-based
    int column = 0; // 1-based, 0 when unknown
};

// Stack frames read "function:line:column:url"; the first frame that lies
// in the script text itself tells where the error is (an error inside an
// eval'd text is placed at the line of the eval).
SourcePosition PositionInScript(const QStringList &stack, bool *compileError)
{
    SourcePosition position;
    for (const QString &frame : stack) {
        if (!frame.endsWith(kSourceName))
            continue;
        const QStringList fields = frame.split(QLatin1Char(':'));
        if (fields.size() < 4)
            continue;
        position.found = true;
        position.line = fields.at(1).toInt();
        position.column = qMax(0, fields.at(2).toInt());
        break;
    }
    // A text that does not compile leaves a single frame without a
    // function: nothing of it ever ran.
    *compileError = stack.size() == 1 && stack.front().startsWith(QLatin1Char(':'));
    return position;
}

} // namespace

// Lives on Send's stack; done is set by the serving thread under mutex_.
struct ScriptRun::PendingCall {
    std::function<void()> call;
    bool done = false;
};

ScriptRun::ScriptRun(std::shared_ptr<TScriptSite> site) : site_(std::move(site)) {}

ScriptRun::~ScriptRun() = default;

void ScriptRun::Interrupt(StopReason reason)
{
    std::lock_guard lock(mutex_);
    // The first reason wins, so a later Close does not replace a TimeLimit or Host stop.
    if (stopReason_ == StopReason::None)
        stopReason_ = reason;
    // Before the engine exists only the reason is kept; EngineThread applies it when it publishes
    // the engine.
    if (engine_)
        engine_->setInterrupted(true);
}

void ScriptRun::Send(std::function<void()> call)
{
    PendingCall pending{std::move(call)};
    std::unique_lock lock(mutex_);
    // Only a pointer is queued; pending stays valid because this thread blocks until the serving
    // thread marks it done.
    calls_.push_back(&pending);
    changed_.notify_all();
    changed_.wait(lock, [&] { return pending.done; });
}

void ScriptRun::SetEvaluating(bool evaluating)
{
    std::lock_guard lock(mutex_);
    evaluating_ = evaluating;
}

void ScriptRun::Execute(const Setup &setup)
{
    // Setup is captured by reference; it stays valid because Execute joins the thread before
    // returning.
    std::thread engineThread([this, &setup] {
        try {
            EngineThread(setup);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    });
    // The calling thread serves handler calls here until the engine thread sets finished_, so
    // every handler runs on that thread.
    ServeUntilFinished(setup);
    engineThread.join();
    // Read without the lock because the engine thread has ended; only the first failure from
    // either thread is kept and rethrown.
    if (failure_)
        std::rethrow_exception(failure_);
}

void ScriptRun::ServeUntilFinished(const Setup &setup)
{
    using Clock = std::chrono::steady_clock;
    // At least 1 ms, so a zero interval cannot make each wait expire at once and spin.
    const auto interval = std::max(setup.queryContinueInterval, std::chrono::milliseconds(1));
    Clock::duration scriptTime{};
    Clock::duration nextQuery = interval;
    bool limitReached = false;

    std::unique_lock lock(mutex_);
    auto last = Clock::now();
    for (;;) {
        changed_.wait_until(lock, last + interval, [&] { return !calls_.empty() || finished_; });
        const auto now = Clock::now();
        if (evaluating_)
            scriptTime += now - last;
        last = now;

        if (!calls_.empty()) {
            PendingCall *pending = calls_.front();
            calls_.pop_front();
            // Unlocked so a handler that calls Close, and through it Interrupt, does not deadlock
            // on mutex_; the engine thread stays blocked in Send meanwhile.
            lock.unlock();
            try {
                pending->call();
            } catch (...) {
                std::lock_guard failureLock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            lock.lock();
            pending->done = true;
            changed_.notify_all();
            last = Clock::now(); // time in handlers is not script time
            continue;
        }
        if (finished_)
            return;
        // Nothing is timed outside evaluation, and nothing more is done once a stop was requested.
        if (!evaluating_ || stopReason_ != StopReason::None)
            continue;

        // Fires once; with 10000 ms it triggers on the first wake after 10 s of script time.
        if (setup.timeLimit.count() > 0 && scriptTime >= setup.timeLimit && !limitReached) {
            limitReached = true;
            lock.unlock();
            Interrupt(StopReason::TimeLimit);
            lock.lock();
            continue;
        }
        if (scriptTime >= nextQuery) {
            // With 100 ms, queries fall at about 100, 200, 300 ms of script time; a late wake
            // pushes the later ones back.
            nextQuery = scriptTime + interval;
            lock.unlock();
            bool allow = true;
            try {
                allow = site_->QueryContinue();
            } catch (...) {
                // A throwing OnQueryContinue stops the script, and Execute rethrows its exception.
                allow = false;
                std::lock_guard failureLock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            if (!allow)
                Interrupt(StopReason::Host);
            lock.lock();
            last = Clock::now();
        }
    }
}

void ScriptRun::EngineThread(const Setup &setup)
{
    std::unique_ptr<QJSEngine> engine = setup.createEngine ? setup.createEngine() : nullptr;
    if (!engine)
        throw std::runtime_error("The script engine could not be created");
    {
        std::lock_guard lock(mutex_);
        // Published under the lock so Interrupt can reach the engine; a stop requested before this
        // point is applied at once.
        engine_ = engine.get();
        if (stopReason_ != StopReason::None)
            engine->setInterrupted(true);
    }
    try {
        Evaluate(*engine, setup);
    } catch (...) {
        std::lock_guard lock(mutex_);
        engine_ = nullptr;
        throw;
    }
    // Both paths clear engine_ before the engine is destroyed, so Interrupt never reaches a freed
    // engine.
    std::lock_guard lock(mutex_);
    engine_ = nullptr;
}

void ScriptRun::Evaluate(QJSEngine &engine, const Setup &setup)
{
    // Outlives every call of the script into a named object.
    ScriptletProxies proxies(*this, engine);
    QJSValue global = engine.globalObject();
    for (const auto &[name, scriptlet] : setup.namedItems) {
        const QJSValue proxy = proxies.Wrap(scriptlet);
        global.setProperty(name, proxy);
        // The engine matches the names of objects with case; the
        // all-lower-case spelling is accepted as well.
        const QString lower = name.toLower();
        // E.g. "Host" is also set as "host"; an existing property of that name, such as an earlier
        // item, is kept.
        if (lower != name && !global.hasOwnProperty(lower))
            global.setProperty(lower, proxy);
    }
    TScriptSite &site = *site_;
    // Send blocks until the handler has run, so these lambdas' captures by reference stay valid.
    Send([&] { site.OnStateChange(TScriptState::ssInitialized); });
    Send([&] { site.OnStateChange(TScriptState::ssStarted); });
    Send([&] { site.OnEnterScript(); });

    QStringList stack;
    // Brackets evaluate so only evaluation counts toward the time limit and the query interval.
    SetEvaluating(true);
    const QJSValue result = engine.evaluate(setup.text, kSourceName, 1, &stack);
    SetEvaluating(false);

    StopReason stopReason;
    {
        std::lock_guard lock(mutex_);
        stopReason = stopReason_;
    }
    bool compileError = false;
    // An interrupted evaluate returns an error; a stop requested after the script had already
    // ended does not count.
    const bool stopped = stopReason != StopReason::None && result.isError();
    const bool thrown = !stack.isEmpty() || stopped;
    // Stops by Close or by OnQueryContinue are not reported; a time-limit stop and any uncaught
    // exception are.
    if (thrown && (stopReason == StopReason::None || stopReason == StopReason::TimeLimit)) {
        TScriptError error;
        error.Error = stopped ? QStringLiteral("Interrupted")
                      : result.isError() ? result.property(QStringLiteral("name")).toString()
                                         : QString();
        const SourcePosition position = PositionInScript(stack, &compileError);
        if (stopped) {
            error.Description =
                QStringLiteral("The script ran longer than %1 seconds and was stopped")
                    .arg(double(setup.timeLimit.count()) / 1000.0);
        } else if (result.isError()) {
            error.Description = result.toString();
        } else {
            error.Description = QStringLiteral("Uncaught exception: %1").arg(result.toString());
        }
        if (position.found) {
            error.Line = std::uint32_t(qMax(0, position.line - 1));
            error.Column = position.column > 0 ? position.column - 1 : -1;
        }
        Send([&] { site.OnScriptError(error); });
    }
    Send([&] { site.OnLeaveScript(); });
    if (!compileError)
        Send([&] { site.OnStateChange(TScriptState::ssConnected); });
}

} // namespace quillor
