// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scriptlet.h"

#include <exception>

namespace quillor {

bool TScriptlet::GetIDsOfNames(const QStringList &names, int &id)
{
    if (names.size() != 1)
        return false;
    // Upper-cased, so "caption" is stored and passed to HasProperty as "CAPTION".
    const QString name = names.front().toUpper();
    // Methods are searched first, so a name that is both resolves to the method; e.g. index 2
    // gives id 514.
    for (qsizetype method = 0; method < methods_.size(); ++method) {
        if (methods_.at(method).compare(name, Qt::CaseInsensitive) == 0) {
            id = MethodIdBase + static_cast<int>(method);
            return true;
        }
    }
    qsizetype property = properties_.indexOf(name);
    if (property < 0) {
        if (!HasProperty(name))
            return false;
        // An accepted property is appended once; later lookups in any case find it by index.
        properties_.append(name);
        property = properties_.size() - 1;
    }
    // E.g. property index 0 gives -512 and index 3 gives -509.
    id = static_cast<int>(property) - MethodIdBase;
    return true;
}

TDispatchResult TScriptlet::Invoke(int id, int flags, const QVariantList &arguments, QVariant &result,
                                   QString *errorText)
{
    result = QVariant();
    try {
        // Checked first, so a call carrying dfMethod with dfPropertyGet goes to the method.
        if (flags & dfMethod) {
            const int index = id - MethodIdBase;
            if (index < 0 || index >= methods_.size())
                return TDispatchResult::drBadIndex;
            CallMethod(index, arguments, result);
            return TDispatchResult::drOk;
        }
        // Reverses the property id: -509 + 512 = 3.
        const int index = id + MethodIdBase;
        const bool isProperty = index >= 0 && index < properties_.size();
        if (flags == dfPropertyGet && isProperty) {
            GetProperty(index, arguments, result);
            return TDispatchResult::drOk;
        }
        if (flags == dfPropertyPut && isProperty) {
            if (arguments.isEmpty())
                return TDispatchResult::drBadParamCount;
            // The last argument is the value and the rest are indexes: (1, "x") sets index
            // arguments (1) to "x".
            SetProperty(index, arguments.mid(0, arguments.size() - 1), arguments.back());
            return TDispatchResult::drOk;
        }
        return TDispatchResult::drBadIndex;
    } catch (const std::exception &e) {
        if (errorText)
            *errorText = QString::fromUtf8(e.what());
    } catch (...) {
        if (errorText)
            *errorText = QStringLiteral("Unknown error in %1").arg(name_);
    }
    // Any partial result from the failing member is dropped; a non-standard exception reads
    // "Unknown error in " plus the name.
    result = QVariant();
    return TDispatchResult::drFailed;
}

bool TScriptlet::HasProperty(const QString &)
{
    return false;
}

void TScriptlet::CallMethod(int, const QVariantList &, QVariant &result)
{
    result = QVariant();
}

void TScriptlet::GetProperty(int, const QVariantList &, QVariant &result)
{
    result = QVariant();
}

void TScriptlet::SetProperty(int, const QVariantList &, const QVariant &) {}

} // namespace quillor
