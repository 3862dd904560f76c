// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentScriptlet.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include <stdexcept>

namespace quillor {

// The component's object name stands in for the scriptlet's name only when no name is given and a
// component exists; an empty name with a null component stays empty.
ScriptletPtr TComponentScriptlet::Create(QObject *component, const QString &name)
{
    auto scriptlet = std::make_shared<TComponentScriptlet>();
    scriptlet->SetComponent(component);
    scriptlet->SetName(name.isEmpty() && component ? component->objectName() : name);
    return scriptlet;
}

// Searches every descendant, not just direct children, and compares names case-insensitively, so
// the first match in findChildren order wins; no component or an empty name gives nullptr.
QObject *TComponentScriptlet::FindOwned(const QString &name) const
{
    if (!component_ || name.isEmpty())
        return nullptr;
    const auto descendants = component_->findChildren<QObject *>();
    for (QObject *child : descendants) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// Returns the first meta-property whose name matches case-insensitively, inherited properties
// included, or -1 when nothing matches or there is no component.
int TComponentScriptlet::FindProperty(const QString &name) const
{
    if (!component_)
        return -1;
    const QMetaObject *meta = component_->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (QString::fromLatin1(meta->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TComponentScriptlet::HasProperty(const QString &name)
{
    return FindOwned(name) || FindProperty(name) >= 0;
}

namespace {

// Values scripts can take as they are; anything else is handed over as
// text, and objects as scriptlets, so that no object of this thread ever
// reaches the engine's thread directly.
QVariant ScriptableValue(const QMetaProperty &property, const QVariant &value)
{
    if (!value.isValid())
        return QVariant();
    // A flag value becomes its keys as text, such as "A|B"; a plain enum value with no key stays a
    // number.
    if (property.isEnumType()) {
        const QMetaEnum enumerator = property.enumerator();
        const int raw = value.toInt();
        if (enumerator.isFlag())
            return QString::fromLatin1(enumerator.valueToKeys(raw));
        const char *key = enumerator.valueToKey(raw);
        return key ? QVariant(QString::fromLatin1(key)) : QVariant(raw);
    }
    // Objects go out wrapped in a new scriptlet, and a null object becomes an invalid value.
    if (value.metaType().flags() & QMetaType::PointerToQObject) {
        QObject *object = value.value<QObject *>();
        return object ? QVariant::fromValue(TComponentScriptlet::Create(object)) : QVariant();
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
        return value;
    // Other types go out as text when they convert, else as an invalid value.
    default:
        return value.canConvert<QString>() ? QVariant(value.toString()) : QVariant();
    }
}

} // namespace

// Property calls take no arguments. A bad index or an unknown name leaves the result invalid, and
// an owned child shadows a meta-property of the same name.
void TComponentScriptlet::GetProperty(int index, const QVariantList &arguments, QVariant &result)
{
    result = QVariant();
    if (!arguments.isEmpty() || index < 0 || index >= Properties().size())
        return;
    const QString &name = Properties().at(index);
    if (QObject *owned = FindOwned(name)) {
        result = QVariant::fromValue(Create(owned));
        return;
    }
    const int property = FindProperty(name);
    if (property < 0)
        return;
    const QMetaProperty meta = component_->metaObject()->property(property);
    result = ScriptableValue(meta, meta.read(component_));
}

// Bad calls, unknown names and owned children are ignored without a word. Only a write the
// meta-property refuses throws.
void TComponentScriptlet::SetProperty(int index, const QVariantList &arguments, const QVariant &value)
{
    if (!arguments.isEmpty() || index < 0 || index >= Properties().size())
        return;
    const QString &name = Properties().at(index);
    if (FindOwned(name))
        return;
    const int property = FindProperty(name);
    if (property < 0)
        return;
    const QMetaProperty meta = component_->metaObject()->property(property);
    if (!meta.write(component_, value))
        throw std::runtime_error("Cannot set property " + std::string(meta.name()));
}

} // namespace quillor
