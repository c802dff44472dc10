/*
 * Drives the one shared GRecentFileProvider and looks at the results from three sides: the paths
 * stored through GSettings, the provider's five reusable actions, and the link labels of
 * GRecentFileWidget. Adding a file updates the store first and then what is displayed, newest
 * entry first. Since the provider and the store outlive a single test, init empties them before
 * each one. Files are real ones in a temporary folder, because entries whose file is gone are not
 * displayed.
 */
#include "gaction.h"
#include "grecentfileprovider.h"
#include "grecentfilewidget.h"
#include "gsettings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The recent-file list over the settings store, its menu actions and the start-page links.
class TestRecentFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newestFirstWithoutDuplicates();
    void keepsFiveEntries();
    void missingFilesAreHiddenButStored();
    void sameFileSpelledTwoWays_data();
    void sameFileSpelledTwoWays();
    void displayNamesTellSameNamesApart();
    void menuContents();
    void chosenEntryAsksToLoad();
    void suffixFilter();
    void startPageWidget();
    void startPageEscapesNames();
    void startPageFollowsTheList();

private:
    QString makeFile(const QString &relativePath);
    QStringList visibleTexts() const;

    QTemporaryDir m_dir;
    GRecentFileProvider *m_provider = nullptr;
};

// Creates an empty file along with its parent folders and returns its canonical path. The file has
// to exist first, as canonicalFilePath gives an empty string otherwise. The canonical form matters
// because the tests compare paths as text and the temporary folder may itself lie behind a
// symbolic link. Failure aborts the run, since QVERIFY cannot be used in a function that returns a
// value.
QString TestRecentFiles::makeFile(const QString &relativePath)
{
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    return QFileInfo(path).canonicalFilePath();
}

// Gives the texts a menu would show, in action order. Unused actions stay in the list but are
// invisible, so they are skipped here.
QStringList TestRecentFiles::visibleTexts() const
{
    QStringList texts;
    for (GAction *action : m_provider->actions()) {
        if (action->isVisible())
            texts.append(action->text());
    }
    return texts;
}

void TestRecentFiles::initTestCase()
{
    // Set before the provider is first asked for: QSettings derives its default storage place from
    // these two names, which keeps test entries apart from a user's own.
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_recentfiles"));
    QVERIFY(m_dir.isValid());
    m_provider = GRecentFileProvider::instance();
    QCOMPARE(GRecentFileProvider::instance(), m_provider);
    // The five actions exist before any file is added; later changes only alter their text, data
    // and visibility.
    QCOMPARE(m_provider->actions().size(), 5);
}

// Runs before each test function and each data row, so every spelling row below also starts with
// an empty list. The suffix filter is reset too, as suffixFilter leaves one set.
void TestRecentFiles::init()
{
    m_provider->setFileSuffix(QString());
    m_provider->clear();
}

void TestRecentFiles::newestFirstWithoutDuplicates()
{
    const QString a = makeFile("order/a.okr");
    const QString b = makeFile("order/b.okr");
    QSignalSpy refreshed(m_provider, &GRecentFileProvider::fileListRefreshed);
    m_provider->addFile(a);
    m_provider->addFile(b);
    m_provider->addFile(a);
    // Adding a for the second time only moves it to the front, yet it counts as a refresh: b, a
    // becomes a, b.
    QCOMPARE(refreshed.count(), 3);
    QCOMPARE(GSettings().recentFiles(), (QStringList{a, b}));
    QCOMPARE(m_provider->displayNames(), (QStringList{"a.okr", "b.okr"}));
    QCOMPARE(m_provider->newestFile(), a);
}

void TestRecentFiles::keepsFiveEntries()
{
    QStringList added;
    for (int i = 1; i <= 6; ++i) {
        // Prepending keeps the expected list newest first. After six rounds it runs from 6.okr to
        // 1.okr, and dropping the last leaves 6 to 2, the five that are kept.
        added.prepend(makeFile(QStringLiteral("limit/%1.okr").arg(i)));
        m_provider->addFile(added.first());
    }
    added.removeLast();
    QCOMPARE(GSettings().recentFiles(), added);
    QCOMPARE(visibleTexts(), (QStringList{"6.okr", "5.okr", "4.okr", "3.okr", "2.okr"}));
}

void TestRecentFiles::missingFilesAreHiddenButStored()
{
    const QString kept = makeFile("missing/kept.okr");
    const QString gone = makeFile("missing/gone.okr");
    m_provider->addFile(kept);
    m_provider->addFile(gone);
    QVERIFY(QFile::remove(gone));
    // The store holds gone, kept at this point. Adding kept again turns that into kept, gone and
    // makes the provider look at the files anew, so gone disappears from the menu but keeps its
    // stored place.
    m_provider->addFile(kept);
    // Whether a file is there is asked off the window's thread: the menu follows the answer.
    QTRY_COMPARE(visibleTexts(), QStringList{"kept.okr"});
    QCOMPARE(GSettings().recentFiles(), (QStringList{kept, gone}));

    QVERIFY(QFile::remove(kept));
    // The filter does not change; the call serves as a refresh that adds no entry.
    m_provider->setFileSuffix(QString());
    QTRY_VERIFY(visibleTexts().isEmpty());
    QVERIFY(m_provider->newestFile().isEmpty());
    QVERIFY(m_provider->displayNames().isEmpty());
    // Built only after the wait above, when no entry is left to display. The widget then creates
    // nothing at all, not even its heading.
    GRecentFileWidget widget(nullptr, QColor());
    QVERIFY(!widget.layout());
    QVERIFY(widget.children().isEmpty());
}

void TestRecentFiles::sameFileSpelledTwoWays_data()
{
    QTest::addColumn<QString>("spelling");
    // Outside Windows a backslash is an ordinary file name character, so this row passes there
    // only if the provider itself takes it as a separator.
    QTest::newRow("backslashes") << QString("spelling\\x.okr");
    QTest::newRow("dot folders") << QString("spelling/./../spelling/x.okr");
    QTest::newRow("doubled slash") << QString("spelling//x.okr");
}

void TestRecentFiles::sameFileSpelledTwoWays()
{
    QFETCH(QString, spelling);
    const QString file = makeFile("spelling/x.okr");
    m_provider->addFile(file);
    // Joined as plain text so that the odd spelling reaches addFile as it is. All rows must come
    // down to the entry already stored: spelling/./../spelling/x.okr, for example, goes into the
    // folder, out and in again.
    m_provider->addFile(m_dir.path() + QLatin1Char('/') + spelling);
    QCOMPARE(GSettings().recentFiles(), QStringList{file});
    QCOMPARE(visibleTexts(), QStringList{"x.okr"});
}

void TestRecentFiles::displayNamesTellSameNamesApart()
{
    const QString first = makeFile("levels/forest/level.okr");
    const QString second = makeFile("levels/desert/level.okr");
    m_provider->addFile(first);
    m_provider->addFile(second);
    const QStringList names = m_provider->displayNames();
    QCOMPARE(names.size(), 2);
    // The exact form of the names is left open; they need only differ and contain the folder that
    // tells them apart. The full path is in the tooltip and the data.
    QVERIFY(names.at(0) != names.at(1));
    QVERIFY(names.at(0).contains("desert"));
    QVERIFY(names.at(1).contains("forest"));
    QCOMPARE(m_provider->actions().at(0)->toolTip(), second);
    QCOMPARE(m_provider->actions().at(1)->toolTip(), first);
    QCOMPARE(m_provider->actions().at(0)->data().toString(), second);
}

void TestRecentFiles::menuContents()
{
    QMenu menu;
    // Adding the actions once is enough: the menu holds the provider's own action objects, so the
    // later addFile shows up without filling it again.
    m_provider->addActionsTo(&menu);
    QCOMPARE(menu.actions().size(), 5);
    for (QAction *action : menu.actions())
        QVERIFY(!action->isVisible());

    const QString file = makeFile("menu/R&D.okr");
    m_provider->addFile(file);
    QCOMPARE(menu.actions().size(), 5);
    QVERIFY(menu.actions().at(0)->isVisible());
    // A "&" in the file name is shown, not taken as a mnemonic.
    QCOMPARE(menu.actions().at(0)->text(), QString("R&&D.okr"));
    // The doubled "&" belongs to the action text only; display names keep the file name as it is.
    QCOMPARE(m_provider->displayNames(), QStringList{"R&D.okr"});
    for (int i = 1; i < 5; ++i) {
        QVERIFY(!menu.actions().at(i)->isVisible());
        QVERIFY(menu.actions().at(i)->text().isEmpty());
    }
}

void TestRecentFiles::chosenEntryAsksToLoad()
{
    const QString file = makeFile("load/level.okr");
    m_provider->addFile(file);
    QSignalSpy load(m_provider, &GRecentFileProvider::loadFile);
    m_provider->actions().at(0)->trigger();
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.at(0).at(0).toString(), file);

    // Not through an action: nothing to load.
    m_provider->openRecentFile();
    QCOMPARE(load.count(), 1);
}

void TestRecentFiles::suffixFilter()
{
    // The upper-case suffix shows that the filter "okr" ignores case.
    const QString sheet = makeFile("suffix/a.OKR");
    const QString picture = makeFile("suffix/b.png");
    m_provider->addFile(sheet);
    m_provider->addFile(picture);
    m_provider->setFileSuffix(QStringLiteral("okr"));
    QCOMPARE(visibleTexts(), QStringList{"a.OKR"});
    QSignalSpy refreshed(m_provider, &GRecentFileProvider::fileListRefreshed);
    // With a filter set, a file of another type is neither stored nor announced. b.png, added
    // before the filter, stays stored and is merely hidden.
    m_provider->addFile(makeFile("suffix/c.png"));
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(GSettings().recentFiles(), (QStringList{picture, sheet}));
}

void TestRecentFiles::startPageWidget()
{
    const QString older = makeFile("page/older.okr");
    const QString newer = makeFile("page/newer.okr");
    m_provider->addFile(older);
    m_provider->addFile(newer);
    GRecentFileWidget widget(nullptr, QColor(0x1b, 0x60, 0x1d));
    const QList<QLabel *> labels = widget.findChildren<QLabel *>();
    // One heading and two links, found in the order they were created.
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(0)->text(), QString("<h3 style='color:#1b601d'>Open recent project:</h3>"));
    QCOMPARE(labels.at(1)->text(), QString("<a href='dummy' style='color:#1b601d'>newer.okr</a>"));
    QVERIFY(labels.at(1)->toolTip().contains(newer));
    QCOMPARE(labels.at(2)->text(), QString("<a href='dummy' style='color:#1b601d'>older.okr</a>"));

    QSignalSpy load(m_provider, &GRecentFileProvider::loadFile);
    // Stands in for a click. Both links carry the same target text, so the file to open has to
    // come from the label that was activated.
    emit labels.at(2)->linkActivated(QStringLiteral("dummy"));
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.at(0).at(0).toString(), older);

    GRecentFileWidget plain(nullptr, QColor());
    // An invalid colour leaves out the style attribute, while the space before it remains.
    QCOMPARE(plain.findChildren<QLabel *>().at(1)->text(), QString("<a href='dummy' >newer.okr</a>"));
}

void TestRecentFiles::startPageEscapesNames()
{
    const QString file = makeFile("escape/a<b>bold & co.okr");
    m_provider->addFile(file);
    GRecentFileWidget widget(nullptr, QColor());
    QLabel *link = widget.findChildren<QLabel *>().at(1);
    // Labels and tooltips can be read as rich text, so markup characters in a file name must be
    // escaped in both or "<b>" would turn into formatting.
    QCOMPARE(link->text(), QString("<a href='dummy' >a&lt;b&gt;bold &amp; co.okr</a>"));
    QVERIFY(link->toolTip().contains("&lt;b&gt;bold"));
    QVERIFY(!link->toolTip().contains("<b>"));
}

void TestRecentFiles::startPageFollowsTheList()
{
    const QString older = makeFile("follow/older.okr");
    const QString shown = makeFile("follow/shown.okr");
    m_provider->addFile(older);
    m_provider->addFile(shown);
    GRecentFileWidget widget(nullptr, QColor());
    // The links shown: the header and the replaced links (hidden until deleted) left out.
    const auto links = [&widget] {
        QList<QLabel *> labels;
        for (QLabel *label : widget.findChildren<QLabel *>()) {
            // The widget is never shown, so isVisible would be false for every label. isHidden
            // still tells the explicitly hidden ones apart.
            if (!label->isHidden() && label->text().startsWith("<a "))
                labels.append(label);
        }
        return labels;
    };
    QCOMPARE(links().size(), 2);

    // Another window saves a new project while this start page is up.
    const QString saved = makeFile("follow/saved elsewhere.okr");
    m_provider->addFile(saved);
    // Read without running the event loop, so the widget must have rebuilt its links by the time
    // addFile returns.
    const QList<QLabel *> now = links();
    QCOMPARE(now.size(), 3);
    QCOMPARE(now.at(0)->text(), QString("<a href='dummy' >saved elsewhere.okr</a>"));
    QCOMPARE(now.at(1)->text(), QString("<a href='dummy' >shown.okr</a>"));

    // Each link opens the file it names.
    QSignalSpy load(m_provider, &GRecentFileProvider::loadFile);
    // shown.okr has moved from the first link to the second. The check would fail if links opened
    // files by their old position.
    emit now.at(1)->linkActivated(QStringLiteral("dummy"));
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.at(0).at(0).toString(), shown);
    emit now.at(2)->linkActivated(QStringLiteral("dummy"));
    QCOMPARE(load.at(1).at(0).toString(), older);

    m_provider->clear();
    QVERIFY(links().isEmpty());
    QVERIFY(!widget.layout());
}

QTEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
