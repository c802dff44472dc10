#ifndef GTRANSLATIONMANAGER_H
#define GTRANSLATIONMANAGER_H

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <optional>

class QCoreApplication;

// Chooses the user-interface language and installs the translators for Qt's own texts, the
// framework's and the application's. One process-wide instance, created on first use and never
// destroyed; GUI thread only after creation.
class GTranslationManager
{
public:
    static GTranslationManager *instance();

    // Picks the language (command line, then setting, then system) and installs the translators.
    void install(QCoreApplication *application);

    // The current code; written with "_" (pt_BR) once the translators were loaded.
    QString language() const { return m_language; }

    // The application's compiled translation in use, or empty when none is loaded: processes
    // of the program that it starts show their texts in the same language.
    QString applicationTranslationFile() const { return m_applicationTranslator.filePath(); }
    // Every compiled translation in use, in the order they are installed: Qt's own texts, the
    // framework's, the application's.
    QStringList translationFiles() const;

    // documents/LicenseAgreement.html becomes documents/LicenseAgreement.de.html when that file
    // exists; otherwise the name is returned unchanged.
    QString localizedFileName(const QString &fileName) const;

    // Replaces the installed translators by those of the code; an empty code means the system's.
    void setLanguage(const QString &language);

    void chooseLanguage();
    QString systemLanguage() const;
    QStringList availableLanguages() const;
    void loadTranslator(QTranslator &translator, const QString &filePattern);

    // The first available code that one of the preferred tags (in their order) begins with;
    // "en" without a match.
    static QString bestLanguage(const QStringList &preferredTags, const QStringList &availableCodes);

    // Only codes of this form ever name a translation file: letters, optionally a region after
    // "-" or "_". Anything else could steer a resource path.
    static bool isWellFormedCode(const QString &code);

    static QStringList candidateLanguages();

    // The text after the first argument's "--language=" (possibly empty); none without one.
    static std::optional<QString> commandLineLanguage(const QStringList &arguments);

private:
    GTranslationManager();

    QLocale m_locale;
    QTranslator m_frameworkTranslator;
    QTranslator m_applicationTranslator;
    QTranslator m_qtTranslator;
    QCoreApplication *m_application = nullptr;
    QString m_language;
};

#endif
