// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptSite.h"

#include "CustomScript.h"

namespace quillor {

ScriptletPtr TScriptSite::GetItemInfo(const QString &name) const
{
    // A null owner_ finds nothing, so the run starts with no named objects.
    return owner_ ? owner_->FindScriptlet(name) : nullptr;
}

QObject *TScriptSite::GetWindow() const
{
    return owner_ ? owner_->WindowHandle() : nullptr;
}

void TScriptSite::OnStateChange(TScriptState state)
{
    // Each event is dropped while owner_ is null.
    if (owner_)
        owner_->DoStateChange(state);
}

void TScriptSite::OnScriptError(const TScriptError &error)
{
    if (owner_)
        owner_->DoError(error);
}

void TScriptSite::OnEnterScript()
{
    if (owner_)
        owner_->DoEnter();
}

void TScriptSite::OnLeaveScript()
{
    if (owner_)
        owner_->DoLeave();
}

bool TScriptSite::QueryContinue()
{
    // With no owner_, or a handler that leaves allow alone, the script goes on.
    bool allow = true;
    if (owner_)
        owner_->DoQueryContinue(allow);
    return allow;
}

} // namespace quillor
