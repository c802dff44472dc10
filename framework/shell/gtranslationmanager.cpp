/*
 * Settles on one language code and loads three translators with it. install does this at start,
 * setLanguage later on; both set m_language first and then call loadTranslator for Qt, the
 * framework and the application in turn. Qt asks the translator installed last first, so this
 * order lets the application's texts win over the other two.
 */
#include "gtranslationmanager.h"

#include "glogstream.h"
#include "gsettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

namespace {

const QString qtPattern = QStringLiteral(":/tov_translations/qt_%1.qm");
const QString frameworkPattern = QStringLiteral(":/tov_translations/%1.qm");
const QString applicationPattern = QStringLiteral(":/translations/%1.qm");

// Codes are compared with "-" but files are named with "_": pt-BR leads to
// :/translations/pt_BR.qm.
QString fileCode(QString code)
{
    return code.replace(QLatin1Char('-'), QLatin1Char('_'));
}

} // namespace

GTranslationManager::GTranslationManager()
    : m_locale(QLocale())
{
}

GTranslationManager *GTranslationManager::instance()
{
    static GTranslationManager *manager = new GTranslationManager();
    return manager;
}

QStringList GTranslationManager::candidateLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("zh-CN"), QStringLiteral("zh-TW"),
            QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"),
            QStringLiteral("it"), QStringLiteral("ja"), QStringLiteral("ko"),
            QStringLiteral("nl"), QStringLiteral("pl"), QStringLiteral("pt-BR")};
}

bool GTranslationManager::isWellFormedCode(const QString &code)
{
    // At most one part may follow the language: pt-BR, es-419 and zh-Hans pass, while zh-Hans-CN
    // and an empty code do not.
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z]{2,3}(?:[-_][A-Za-z0-9]{2,4})?$"));
    return form.match(code).hasMatch();
}

QStringList GTranslationManager::translationFiles() const
{
    QStringList files;
    for (const QTranslator *translator : {&m_qtTranslator, &m_frameworkTranslator, &m_applicationTranslator}) {
        if (!translator->filePath().isEmpty())
            files.append(translator->filePath());
    }
    return files;
}

void GTranslationManager::install(QCoreApplication *application)
{
    // Must be set first: chooseLanguage reads the setting only for a GUI application, and
    // loadTranslator installs nothing without an application.
    m_application = application;
    chooseLanguage();
    loadTranslator(m_qtTranslator, qtPattern);
    loadTranslator(m_frameworkTranslator, frameworkPattern);
    loadTranslator(m_applicationTranslator, applicationPattern);
}

void GTranslationManager::chooseLanguage()
{
    const std::optional<QString> given = commandLineLanguage(QCoreApplication::arguments());
    // An option with an empty value still counts as given, so neither the setting nor the system's
    // language replaces it.
    if (given) {
        m_language = *given;
    } else {
        // Without a GUI application the language is English unless the command line names another;
        // the system's language is asked only when the setting is empty.
        if (qobject_cast<QGuiApplication *>(m_application)) {
            GSettings settings;
            m_language = settings.uiLanguage();
        } else {
            m_language = QStringLiteral("en");
        }
        if (m_language.isEmpty())
            m_language = systemLanguage();
    }
    // An empty code from "--language=" loads nothing; a malformed one never reaches a path.
    if (!m_language.isEmpty() && !isWellFormedCode(m_language)) {
        G_WARN("GTranslationManager") << "ignoring malformed language code" << m_language;
        m_language = QStringLiteral("en");
    }
}

std::optional<QString> GTranslationManager::commandLineLanguage(const QStringList &arguments)
{
    const QString option = QStringLiteral("--language=");
    for (const QString &argument : arguments) {
        if (argument.startsWith(option))
            return argument.mid(option.size());
    }
    return std::nullopt;
}

QString GTranslationManager::systemLanguage() const
{
    return bestLanguage(m_locale.uiLanguages(), availableLanguages());
}

QString GTranslationManager::bestLanguage(const QStringList &preferredTags,
                                          const QStringList &availableCodes)
{
    // The user's order outranks that of the codes, and a tag must begin with the whole code. With
    // the tags pt-PT, de-DE and the codes de, pt-BR, the first tag matches nothing, as pt-BR is no
    // prefix of it, and the second gives de. Chinese tags that name a script are mapped first,
    // since zh-Hans-CN does not begin with zh-CN.
    for (QString tag : preferredTags) {
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (tag.startsWith(QLatin1String("zh-Hans")))
            tag = QStringLiteral("zh-CN");
        else if (tag.startsWith(QLatin1String("zh-Hant")))
            tag = QStringLiteral("zh-TW");
        for (const QString &code : availableCodes) {
            if (tag.startsWith(code))
                return code;
        }
    }
    return QStringLiteral("en");
}

QStringList GTranslationManager::availableLanguages() const
{
    QStringList available;
    const QStringList candidates = candidateLanguages();
    for (const QString &code : candidates) {
        // Only the application's own file counts here. The code is returned with "-", the form
        // bestLanguage compares.
        if (QFileInfo::exists(applicationPattern.arg(fileCode(code))))
            available.append(code);
    }
    return available;
}

void GTranslationManager::loadTranslator(QTranslator &translator, const QString &filePattern)
{
    // The changed code is kept in m_language, so localizedFileName looks for names with pt_BR too.
    // Repeating this for the next translator changes nothing.
    m_language = fileCode(m_language);
    if (!isWellFormedCode(m_language))
        return;
    if (translator.load(filePattern.arg(m_language)) && m_application)
        m_application->installTranslator(&translator);
}

void GTranslationManager::setLanguage(const QString &language)
{
    // All three are taken out first because loadTranslator installs again each one that loads;
    // otherwise the same object would be installed twice.
    if (m_application) {
        m_application->removeTranslator(&m_applicationTranslator);
        m_application->removeTranslator(&m_frameworkTranslator);
        m_application->removeTranslator(&m_qtTranslator);
    }
    m_language = language.isEmpty() ? systemLanguage() : language;
    if (!isWellFormedCode(m_language))
        m_language = QStringLiteral("en");
    // A translator that no longer loads must not keep the previous language's texts.
    (void)m_qtTranslator.load(QString());
    (void)m_frameworkTranslator.load(QString());
    (void)m_applicationTranslator.load(QString());
    loadTranslator(m_qtTranslator, qtPattern);
    loadTranslator(m_frameworkTranslator, frameworkPattern);
    loadTranslator(m_applicationTranslator, applicationPattern);
}

QString GTranslationManager::localizedFileName(const QString &fileName) const
{
    if (!isWellFormedCode(m_language))
        return fileName;
    // With de, docs.v2/readme has its last dot at 4 and its last slash at 7, so it becomes
    // docs.v2/readme.de. A name with neither gives -1 twice and takes the same branch.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    // A dot in a folder name is no extension: the code then ends the name.
    const QString localized = dot > slash
        ? fileName.left(dot) + QLatin1Char('.') + m_language + fileName.mid(dot)
        : fileName + QLatin1Char('.') + m_language;
    return QFileInfo::exists(localized) ? localized : fileName;
}
