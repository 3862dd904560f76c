// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

#include "ProgramConfig.h"

namespace quillor {

namespace {
// Owned here rather than by the application object, so that a second
// call (a test switching languages) can take the first ones out again.
std::vector<std::unique_ptr<QTranslator>> &installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

bool load(const QLocale &locale, const QString &name, const QString &folder)
{
    // The user's languages in order of preference. English is the
    // language of the texts themselves: when it comes first, a language
    // named after it is not what the user asked for.
    for (QString language : locale.uiLanguages()) {
        if (language == QLatin1String("C") || language.startsWith(QLatin1String("en")))
            return false;
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        auto translator = std::make_unique<QTranslator>();
        // "quillor_de_AT" falls back to "quillor_de".
        if (!translator->load(name + QLatin1Char('_') + language, folder))
            continue;
        if (!QCoreApplication::installTranslator(translator.get()))
            return false;
        installed().push_back(std::move(translator));
        return true;
    }
    return false;
}
} // namespace

QString translationsFolder()
{
    return dataFolder() + QStringLiteral("translations/");
}

bool installTranslations(const QLocale &locale, const QString &folder)
{
    removeTranslations();
    load(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return load(locale, QStringLiteral("quillor"), folder);
}

void removeTranslations()
{
    for (const auto &translator : installed())
        QCoreApplication::removeTranslator(translator.get());
    installed().clear();
}

} // namespace quillor
