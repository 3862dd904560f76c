// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A script object with a "Host" that records what the script tells it.

#include "HostScriptlet.h"
#include "JavaScript.h"

#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace quillor::test {

// Bundles one script object with one Host scriptlet and records every callback into lists, so a
// test runs a text and then compares what arrived and in which order.
struct ScriptHarness {
    TJavaScript script;
    std::shared_ptr<THostScriptlet> host = std::make_shared<THostScriptlet>();
    QStringList echoes;
    QStringList alerts;
    std::vector<TScriptError> errors;
    // Every event in order: "enter", "leave", "state N", "error", "echo:TEXT".
    QStringList events;

    // The handlers capture this, so a harness must stay where it was built, since a copy would
    // keep filling the original's lists; tests that replace host->OnEcho also drop the echo
    // entries from events.
    ScriptHarness()
    {
        host->OnEcho = [this](THostScriptlet &, const QString &text) {
            echoes << text;
            events << QStringLiteral("echo:") + text;
        };
        host->OnAlert = [this](THostScriptlet &, const QString &text) { alerts << text; };
        script.AddScriptlet(host);
        script.OnError = [this](TCustomScript &, const TScriptError &error) {
            errors.push_back(error);
            events << QStringLiteral("error");
        };
        script.OnEnter = [this](TCustomScript &) { events << QStringLiteral("enter"); };
        script.OnLeave = [this](TCustomScript &) { events << QStringLiteral("leave"); };
        script.OnStateChange = [this](TCustomScript &, TScriptState state) {
            events << QStringLiteral("state %1").arg(int(state));
        };
    }

    void Run(const QString &text)
    {
        // Each line of the text becomes one entry of Lines(), and the Line of a reported error is
        // a zero-based index into that list.
        script.SetLines(text.split(QLatin1Char('\n')));
        script.Run();
    }

    QString FirstErrorMessage() const
    {
        // Gives an empty text when nothing failed, so it can always be streamed into a failure
        // message.
        return errors.empty() ? QString() : FormatScriptErrorMessage(errors.front());
    }
};

} // namespace quillor::test
