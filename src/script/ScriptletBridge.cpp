// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptletBridge.h"

#include "ScriptRun.h"

#include <QJSEngine>

namespace quillor {

namespace {

// Method identifiers start at TScriptlet::MethodIdBase; the dispatch flags
// are those of TDispatchFlag.
const char kProxyFactory[] = R"JS(
(function (bridge) {
    'use strict';
    function member(key) {
        return typeof key === 'string' ? bridge.idOf(key) : null;
    }
    // Objects are handed over as their text, converted here so that a
    // conversion that fails is the script's own error.
    function values(list) {
        var result = [];
        for (var i = 0; i < list.length; ++i) {
            var value = list[i];
            var isObject = value !== null && (typeof value === 'object' || typeof value === 'function');
            result.push(isObject ? String(value) : value);
        }
        return result;
    }
    return new Proxy({}, {
        get: function (target, key) {
            var id = member(key);
            if (id === null)
                return undefined;
            if (id >= 512) {
                return function () {
                    return bridge.invoke(id, 1, values(arguments));
                };
            }
            return bridge.invoke(id, 2, []);
        },
        set: function (target, key, value) {
            var id = member(key);
            if (id === null)
                throw new TypeError('Object has no member named ' + String(key));
            bridge.invoke(id, 4, values([value]));
            return true;
        },
        has: function (target, key) {
            return member(key) !== null;
        }
    });
})
)JS";

// Script arguments as the scriptlets take them: plain values, undefined and
// null as an empty variant (objects arrive as text already).
QVariant ArgumentValue(const QJSValue &value)
{
    // Undefined and null both become an invalid QVariant, so a scriptlet cannot tell an omitted
    // argument from an explicit null.
    if (value.isUndefined() || value.isNull())
        return QVariant();
    // Booleans are tested before numbers so that true reaches the scriptlet as a bool and not as
    // 1.
    if (value.isBool())
        return value.toBool();
    // Every number arrives as a double, integers included: a script 3 becomes QVariant(3.0).
    if (value.isNumber())
        return value.toNumber();
    // What is left is converted with toString; objects were already turned into text by the
    // proxy's values helper.
    return value.toString();
}

// Turns a failed dispatch status into the text thrown into the script. Only drFailed uses the
// scriptlet's own detail, and falls back to a generic line when that detail is empty.
QString DispatchErrorText(TDispatchResult result, const QString &detail)
{
    switch (result) {
    case TDispatchResult::drUnknownName:
        return QStringLiteral("Object has no such member");
    case TDispatchResult::drBadIndex:
        return QStringLiteral("Object member cannot be used this way");
    case TDispatchResult::drBadParamCount:
        return QStringLiteral("Wrong number of arguments");
    case TDispatchResult::drFailed:
        return detail.isEmpty() ? QStringLiteral("Host call failed") : detail;
    case TDispatchResult::drOk:
        break;
    }
    return QString();
}

} // namespace

// The factory text is evaluated once per engine. If evaluation throws, factory_ holds the error
// value, which is not callable, and Wrap then returns undefined for every scriptlet.
ScriptletProxies::ScriptletProxies(ScriptRun &run, QJSEngine &engine)
    : run_(run), engine_(engine),
      factory_(engine.evaluate(QString::fromUtf8(kProxyFactory), QStringLiteral("quillor-host")))
{
}

QJSValue ScriptletProxies::Wrap(const ScriptletPtr &scriptlet)
{
    if (!scriptlet || !factory_.isCallable())
        return QJSValue(QJSValue::UndefinedValue);
    // Each Wrap makes a new bridge with no parent, so newQObject leaves it to the engine's garbage
    // collector; two reads of the same member give two distinct script objects.
    auto *bridge = new ScriptletBridge(*this, run_, engine_, scriptlet);
    return factory_.call({engine_.newQObject(bridge)});
}

// An invalid or null result reads as undefined in the script, never as null.
QJSValue ScriptletProxies::ToScript(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJSValue(QJSValue::UndefinedValue);
    // A member that yields another scriptlet is wrapped in its own proxy, so its members can be
    // reached with member syntax as well.
    if (value.metaType() == QMetaType::fromType<ScriptletPtr>())
        return Wrap(value.value<ScriptletPtr>());
    return engine_.toScriptValue(value);
}

ScriptletBridge::ScriptletBridge(ScriptletProxies &proxies, ScriptRun &run, QJSEngine &engine,
                                 ScriptletPtr scriptlet)
    : proxies_(proxies), run_(run), engine_(engine), scriptlet_(std::move(scriptlet))
{
}

// The lookup runs on the caller's thread through Send, and the engine thread blocks until it is
// done; id is only used when found is true.
QJSValue ScriptletBridge::idOf(const QString &name)
{
    int id = 0;
    bool found = false;
    run_.Send([&] { found = scriptlet_->GetIDOfName(name, id); });
    // Null, not undefined, means "no member": the proxy's member helper checks id === null, so an
    // identifier of 0 still counts as found.
    return found ? QJSValue(id) : QJSValue(QJSValue::NullValue);
}

QJSValue ScriptletBridge::invoke(int id, int flags, const QJSValue &arguments)
{
    QVariantList values;
    // A value without a length property reads as 0 and gives an empty argument list.
    const int count = arguments.property(QStringLiteral("length")).toInt();
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(ArgumentValue(arguments.property(quint32(i))));

    QVariant result;
    QString detail;
    // The status starts as drFailed, so if Invoke throws inside Send (the exception is kept for
    // Execute), the script still gets "Host call failed".
    TDispatchResult status = TDispatchResult::drFailed;
    run_.Send([&] { status = scriptlet_->Invoke(id, flags, values, result, &detail); });
    if (status != TDispatchResult::drOk) {
        // The script sees the thrown error; the undefined returned below is what the C++ call
        // itself yields.
        engine_.throwError(QJSValue::GenericError, DispatchErrorText(status, detail));
        return QJSValue(QJSValue::UndefinedValue);
    }
    return proxies_.ToScript(result);
}

} // namespace quillor
