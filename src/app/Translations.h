// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window speaks the user's language: Qt's own translations (the
// buttons of standard dialogs, context menus of text fields) and the
// program's, both chosen by the locale, which on Linux comes from LC_ALL,
// LC_MESSAGES or LANG (and LANGUAGE for the order of preference).

#include <QLocale>
#include <QString>

namespace quillor {

// Where the program's .qm files lie: dataFolder() + "translations/".
QString translationsFolder();

// Installs on the running application the translators for `locale`,
// replacing those of an earlier call. True when the program's own
// translation for the locale was found; English needs none and gives false.
bool installTranslations(const QLocale &locale, const QString &folder = translationsFolder());

// Removes the translators installTranslations() put in place: English again.
void removeTranslations();

} // namespace quillor
