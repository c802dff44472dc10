/*
 * Exercises the repair of image paths that no longer lead to a file, from listing them through
 * searching or removing to the closing summary. Each test fills a fresh model with bodies whose
 * images lie in a temporary directory, some of them deliberately absent, then runs a resolver over
 * it. Most runs are answered by a scripted user attached beforehand, while one drives real modal
 * dialogs. The checks then compare the dialogs shown, the bodies' image lists and the model's
 * modified flag. The last tests call the static path helpers directly, without model or dialogs.
 */
#include "element.h"
#include "elementlistmodel.h"
#include "gfiledialog.h"
#include "glistdialog.h"
#include "missingspriteresolver.h"
#include "modaldialogdriver.h"
#include "testsupportbodies.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace bodies;

namespace {

// Holds copies of the texts, so a test can compare them after resolve() has returned and the
// dialog itself no longer matters.
struct ShownDialog
{
    QString title;
    QString message;
    QStringList buttons;
    QStringList lines;
};

// Stands in for the user: records every list dialog and presses the queued button (an empty
// text closes the dialog without a button); answers the folder question from its own queue.
struct FakeUser
{
    // Both queues are used up from the front, one entry per question. A run that makes changes
    // needs two presses: one for the list of missing sprites and one for the summary.
    QStringList presses;
    QStringList folders;
    QList<ShownDialog> shown;
    QStringList folderQuestions;

    void attach(MissingSpriteResolver &resolver)
    {
        // The lambdas capture this, so the FakeUser must stay alive and in place for as long as
        // the resolver may ask something.
        resolver.setListDialogRunner([this](GListDialog &dialog) {
            ShownDialog record;
            record.title = dialog.windowTitle();
            // The label here and the list below are found by object name, so these names in the
            // dialog are part of what the tests depend on.
            record.message = dialog.findChild<QLabel *>(QStringLiteral("mLabel"))->text();
            const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
            for (const QPushButton *button : buttons)
                record.buttons.append(button->text());
            const auto *list = dialog.findChild<QListWidget *>(QStringLiteral("mList"));
            for (int i = 0; i < list->count(); ++i)
                record.lines.append(list->item(i)->text());
            shown.append(record);
            const QString press = presses.isEmpty() ? QString() : presses.takeFirst();
            for (QPushButton *button : buttons) {
                if (button->text() == press) {
                    button->click();
                    // The dialog is not executed here. click() runs the connected slots before it
                    // returns, so result() already holds the code that the button set.
                    return dialog.result();
                }
            }
            // Zero equals QDialog::Rejected. It is returned for an empty press and also for a text
            // that matches no button.
            return 0;
        });
        resolver.setFolderChooser([this](QWidget *, const QString &caption, const QString &dir) {
            folderQuestions.append(caption + QLatin1Char('|') + dir);
            // An empty string is what a cancelled folder dialog returns, so an exhausted queue
            // means that the user cancelled.
            return folders.isEmpty() ? QString() : folders.takeFirst();
        });
    }
};

// These texts must equal the button labels exactly, because the fake user picks a button by its
// text; a differing label would act like closing the dialog.
const QString searchButton = QStringLiteral("Search...");
const QString removeButton = QStringLiteral("Remove from project");
const QString keepButton = QStringLiteral("Continue without sprite");

} // namespace

class TestMissingSpriteResolver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // files or bodies of another.
    void init();

    void nothingMissingAsksNothing();
    void missingListIsSortedUniqueAndNormalised();
    void searchRepointsFoundImage();
    void removeFromProject();
    void questionsCostLittlePerEntry_data();
    void questionsCostLittlePerEntry();
    void keepOrCloseChangesNothing_data();
    void keepOrCloseChangesNothing();
    void searchWithoutResult_data();
    void searchWithoutResult();
    void searchChoosesAmongCandidates_data();
    void searchChoosesAmongCandidates();
    void scanSkipsSymbolicLinks();
    void backslashEntriesAreRepaired();
    void realDialogsDriveTheRepair();

    void normalisedPath_data();
    void normalisedPath();
    void bestMatch_data();
    void bestMatch();
    void commonLengths_data();
    void commonLengths();

private:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    QString image(const QString &relative, int size = 4);
    QString touch(const QString &relative);
    Element *addBody(const QString &name, const QStringList &images);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ElementListModel> m_model;
};

void TestMissingSpriteResolver::init()
{
    // The model goes first, while its files still exist; assigning the new QTemporaryDir below
    // deletes the previous directory with its contents.
    m_model.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The folder exists but starts empty, so paths below it count as missing while the folder
    // itself can still serve as the start of a search.
    QVERIFY(QDir().mkpath(path(QStringLiteral("old"))));
    m_model = std::make_unique<ElementListModel>();
}

QString TestMissingSpriteResolver::image(const QString &relative, int size)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QVERIFY cannot be used here: it expands to a plain return, which does not compile in a
    // function that returns a string. A warning leaves the failure visible in the log.
    if (!writeImage(file, size, size))
        qWarning("could not write %s", qPrintable(file));
    return file;
}

// Creates an empty file, enough for tests in which the name alone decides whether it is picked.
// The QFile may be constructed before its folder exists, since nothing touches the disk until
// open().
QString TestMissingSpriteResolver::touch(const QString &relative)
{
    QFile out(path(relative));
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!out.open(QIODevice::WriteOnly))
        qWarning("could not write %s", qPrintable(out.fileName()));
    return out.fileName();
}

// The first image becomes the current one.
Element *TestMissingSpriteResolver::addBody(const QString &name, const QStringList &images)
{
    // first() must not be called on an empty list, so a body without images is built by the other
    // constructor and named afterwards.
    if (images.isEmpty()) {
        auto *element = new Element(m_model.get());
        element->setNameDirect(name);
        m_model->appendRow(element);
        return element;
    }
    auto *element = new Element(m_model.get(), name, images.first());
    for (const QString &file : images.mid(1))
        element->addImageFileDirect(file);
    m_model->appendRow(element);
    return element;
}

void TestMissingSpriteResolver::nothingMissingAsksNothing()
{
    // Covers both ways of having nothing missing: a body whose images all exist and a body without
    // any image.
    addBody(QStringLiteral("hero"), {image(QStringLiteral("hero.png")),
                                     image(QStringLiteral("hero2.png"))});
    addBody(QStringLiteral("empty"), {});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    QVERIFY(!resolver.resolve(m_model.get()));
    QVERIFY(user.shown.isEmpty());
    QVERIFY(user.folderQuestions.isEmpty());
    QVERIFY(resolver.missingFiles().isEmpty());
    QVERIFY(!resolver.hasChanges());
    QVERIFY(!m_model->isModified());
}

void TestMissingSpriteResolver::missingListIsSortedUniqueAndNormalised()
{
    const QString b = path(QStringLiteral("old/b.png"));
    const QString a = path(QStringLiteral("old/a.png"));
    // The file b.png is named by both bodies and a.png is written with a double slash, after
    // b.png. The expected list is still a, b: each path once, cleaned and sorted.
    addBody(QStringLiteral("one"), {b, image(QStringLiteral("here.png"))});
    addBody(QStringLiteral("two"), {path(QStringLiteral("old//a.png")), b});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {keepButton};
    // Calls run() instead of resolve(); the single press is enough because keeping the sprites
    // leaves nothing to summarise.
    resolver.run(m_model.get());

    QCOMPARE(user.shown.size(), 1);
    const ShownDialog &dialog = user.shown.first();
    QCOMPARE(dialog.title, QStringLiteral("Sprites not found"));
    QCOMPARE(dialog.message, QStringLiteral("Failed to load following sprite images:"));
    QCOMPARE(dialog.buttons, (QStringList{searchButton, removeButton, keepButton}));
    QCOMPARE(dialog.lines, (QStringList{a, b}));
    QCOMPARE(resolver.missingFiles(), (QStringList{a, b}));
}

void TestMissingSpriteResolver::searchRepointsFoundImage()
{
    const QString lost = path(QStringLiteral("old/hero.png"));
    const QString gone = path(QStringLiteral("old/gone.png"));
    const QString extra = image(QStringLiteral("extra.png"));
    Element *hero = addBody(QStringLiteral("hero"), {lost, extra});
    Element *villain = addBody(QStringLiteral("villain"), {gone});
    image(QStringLiteral("search/readme.txt.png.txt"));
    // Size 7 differs from the default 4 of the other images, so the size check below proves that
    // the found file was really loaded and not merely named.
    const QString found = image(QStringLiteral("search/deep/er/hero.png"), 7);
    QVERIFY(!hero->isImageLoaded());

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {searchButton, QStringLiteral("Continue")};
    user.folders = {path(QStringLiteral("search"))};
    QVERIFY(resolver.resolve(m_model.get()));

    // The folder dialog is to open where the missing files used to be; the fake user records
    // caption and start folder joined by a bar.
    QCOMPARE(user.folderQuestions,
             QStringList{QStringLiteral("Select search path|") + path(QStringLiteral("old"))});
    // Repointing drops the old entry and appends the new one, so {lost, extra} becomes {extra,
    // found}. As the lost image was the current one, the found one takes over that role.
    QCOMPARE(hero->imageFileNames(), (QStringList{extra, found}));
    QCOMPARE(hero->currentImageName(), found);
    QVERIFY(hero->isImageLoaded());
    QCOMPARE(hero->size(), QSize(7, 7));
    // No file called gone.png lies below the search folder, so this body keeps its broken path and
    // gets no line in the summary.
    QCOMPARE(villain->imageFileNames(), QStringList{gone});
    QCOMPARE(villain->currentImageName(), gone);

    const QStringList lines{QStringLiteral("hero: Updated file path ") + lost
                            + QStringLiteral(" --> ") + found};
    QCOMPARE(resolver.changes(), lines);
    QCOMPARE(user.shown.size(), 2);
    QCOMPARE(user.shown.at(1).title, QStringLiteral("Summary"));
    QCOMPARE(user.shown.at(1).message, QStringLiteral("Following changes have been made:"));
    QCOMPARE(user.shown.at(1).buttons, QStringList{QStringLiteral("Continue")});
    QCOMPARE(user.shown.at(1).lines, lines);
    QVERIFY(m_model->isModified());
    // The repair writes straight into the bodies: the model counts as modified, yet there is no
    // step to undo.
    QCOMPARE(m_model->undoStack()->count(), 0);
}

void TestMissingSpriteResolver::removeFromProject()
{
    const QString shared = path(QStringLiteral("old/shared.png"));
    const QString kept = image(QStringLiteral("kept.png"));
    Element *one = addBody(QStringLiteral("one"), {shared});
    Element *two = addBody(QStringLiteral("two"), {shared, kept});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {removeButton, QStringLiteral("Continue")};
    QVERIFY(resolver.resolve(m_model.get()));

    QCOMPARE(user.shown.first().lines, QStringList{shared});
    QVERIFY(user.folderQuestions.isEmpty());
    // This body loses its only image and ends with an empty current name, whereas the other falls
    // back to its remaining image and loads it.
    QVERIFY(one->imageFileNames().isEmpty());
    QVERIFY(one->currentImageName().isEmpty());
    QCOMPARE(two->imageFileNames(), QStringList{kept});
    QCOMPARE(two->currentImageName(), kept);
    QVERIFY(two->isImageLoaded());
    // The missing file is listed once, but the changes hold one line per body that used it, in the
    // order of the bodies in the model.
    const QStringList lines{QStringLiteral("one: removed sprite ") + shared,
                            QStringLiteral("two: removed sprite ") + shared};
    QCOMPARE(resolver.changes(), lines);
    QCOMPARE(user.shown.size(), 2);
    QCOMPARE(user.shown.at(1).lines, lines);
    QVERIFY(m_model->isModified());
    QCOMPARE(m_model->undoStack()->count(), 0);
}

// Whether an entry is missing is asked of the sorted list by halving it, so Remove and Search
// over many moved sprites compare few paths per entry; the outcome is the rule's all the same.
void TestMissingSpriteResolver::questionsCostLittlePerEntry_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("line");
    QTest::newRow("remove") << removeButton << QStringLiteral(": removed sprite ");
    QTest::newRow("search") << searchButton << QStringLiteral(": Updated file path ");
}

void TestMissingSpriteResolver::questionsCostLittlePerEntry()
{
    QFETCH(QString, press);
    QFETCH(QString, line);
    const int count = 1000;
    QDir().mkpath(path(QStringLiteral("found")));
    for (int i = 0; i < count; ++i) {
        // Zero padding to four digits, as in m0007.png, makes the sorted order of the paths equal
        // to the order in which the bodies are added.
        const QString name = QStringLiteral("m%1.png").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(writeImage(path(QStringLiteral("found/") + name), 2, 2));
        addBody(QStringLiteral("b%1").arg(i), {path(QStringLiteral("old/") + name)});
    }
    // An intact entry, so that the question is also asked for a path that is not in the missing
    // list.
    addBody(QStringLiteral("kept"), {image(QStringLiteral("kept.png"))});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {press, QStringLiteral("Continue")};
    // Used by the search row; in the remove row no folder is asked for and the entry stays in the
    // queue.
    user.folders = {path(QStringLiteral("found"))};
    QVERIFY(resolver.resolve(m_model.get()));
    QCOMPARE(resolver.changes().size(), count);
    for (int i = 0; i < count; ++i)
        QVERIFY2(resolver.changes().at(i).startsWith(QStringLiteral("b%1").arg(i) + line),
                 qPrintable(resolver.changes().at(i)));
    // Eleven halvings find one of 1000 paths; a walk compares hundreds.
    const quint64 asked = quint64(count + 1);
    QVERIFY2(resolver.pathComparisons() <= asked * 12, qPrintable(QString::number(resolver.pathComparisons())));
}

void TestMissingSpriteResolver::keepOrCloseChangesNothing_data()
{
    QTest::addColumn<QString>("press");
    QTest::newRow("continue without") << keepButton;
    // An empty press makes the fake user return 0 without clicking anything.
    QTest::newRow("closed") << QString();
}

void TestMissingSpriteResolver::keepOrCloseChangesNothing()
{
    QFETCH(QString, press);
    const QString lost = path(QStringLiteral("old/hero.png"));
    // A file of the same name lies right below the old folder, so a search started against the
    // user's answer would find it and change the body.
    image(QStringLiteral("old/sub/hero.png"));
    Element *hero = addBody(QStringLiteral("hero"), {lost});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {press};
    QVERIFY(!resolver.resolve(m_model.get()));
    QCOMPARE(user.shown.size(), 1);
    QVERIFY(user.folderQuestions.isEmpty());
    QCOMPARE(hero->imageFileNames(), QStringList{lost});
    QCOMPARE(hero->currentImageName(), lost);
    QVERIFY(!resolver.hasChanges());
    QVERIFY(!m_model->isModified());
}

void TestMissingSpriteResolver::searchWithoutResult_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("folder");
    // The wanted file does exist in this row, so what keeps the body unchanged is the empty folder
    // answer alone.
    QTest::newRow("cancelled") << "a.png" << "search/a.png" << "";
    QTest::newRow("other names") << "a.png" << "search/b.png" << "search";
    // File names are compared with case, so A.png is no replacement for a.png.
    QTest::newRow("case differs") << "a.png" << "search/A.png" << "search";
    // The name matches exactly, but gif is not among the extensions that the search collects.
    QTest::newRow("not an image") << "a.gif" << "search/a.gif" << "search";
}

void TestMissingSpriteResolver::searchWithoutResult()
{
    QFETCH(QString, missing);
    QFETCH(QString, present);
    QFETCH(QString, folder);
    const QString lost = path(QStringLiteral("old/") + missing);
    QVERIFY(QFile::exists(touch(present)));
    Element *body = addBody(QStringLiteral("body"), {lost});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {searchButton};
    user.folders = {folder.isEmpty() ? QString() : path(folder)};
    QVERIFY(!resolver.resolve(m_model.get()));
    QCOMPARE(user.folderQuestions.size(), 1);
    // One dialog means that no summary followed, since there was no change to report.
    QCOMPARE(user.shown.size(), 1);
    QCOMPARE(body->imageFileNames(), QStringList{lost});
    QVERIFY(!m_model->isModified());
}

void TestMissingSpriteResolver::searchChoosesAmongCandidates_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");
    // Against /old/y/a.png the first candidate shares the ending /a.png, 6 characters, and the
    // second /y/a.png, 8 characters. The second wins although it comes later in the list.
    QTest::newRow("longer suffix") << "/old/y/a.png" << QStringList{"s/x/a.png", "s/y/a.png"}
                                   << "s/y/a.png";
    // The extension is recognised whatever its case, while the name as a whole still has to match
    // exactly.
    QTest::newRow("upper-case extension") << "/old/B.PNG" << QStringList{"s/B.PNG"}
                                          << "s/B.PNG";
    QTest::newRow("jpeg") << "/old/c.jpeg" << QStringList{"s/q/c.jpeg"} << "s/q/c.jpeg";
}

void TestMissingSpriteResolver::searchChoosesAmongCandidates()
{
    QFETCH(QString, missing);
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    // The row's path begins with a slash and is therefore appended to the directory as it stands.
    // Only the files in present are created, so this one is missing.
    const QString lost = m_dir->path() + missing;
    for (const QString &file : present)
        QVERIFY(QFile::exists(touch(file)));
    Element *body = addBody(QStringLiteral("body"), {lost});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {searchButton, QStringLiteral("Continue")};
    user.folders = {path(QStringLiteral("s"))};
    QVERIFY(resolver.resolve(m_model.get()));
    QCOMPARE(body->imageFileNames(), QStringList{path(expected)});
    QCOMPARE(body->currentImageName(), path(expected));
}

void TestMissingSpriteResolver::scanSkipsSymbolicLinks()
{
    const QString lost = path(QStringLiteral("old/a.png"));
    const QString found = image(QStringLiteral("s/real/a.png"));
    image(QStringLiteral("elsewhere/b.png"));
    const QString other = path(QStringLiteral("old/b.png"));
    // A loop back to the top and a link to a folder outside; neither may be walked.
    QVERIFY(QFile::link(path(QStringLiteral("s")), path(QStringLiteral("s/real/loop"))));
    // The only b.png is reachable from the search folder through this link alone, so finding it
    // would show that the link had been followed.
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("s/out"))));
    Element *body = addBody(QStringLiteral("body"), {lost, other});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {searchButton, QStringLiteral("Continue")};
    user.folders = {path(QStringLiteral("s"))};
    QVERIFY(resolver.resolve(m_model.get()));
    // Only a.png was repointed and moved to the end; b.png keeps its old path and accounts for no
    // change.
    QCOMPARE(body->imageFileNames(), (QStringList{other, found}));
    QCOMPARE(resolver.changes().size(), 1);
}

// Paths written on another system keep backslashes; they are listed normalised and must still be
// found and removed under their stored form.
void TestMissingSpriteResolver::backslashEntriesAreRepaired()
{
    // The doubled backslash is one character in the string. The stored path therefore differs from
    // the listed one, and a lookup by the listed form would miss the entry.
    const QString foreign = path(QStringLiteral("old\\hero.png"));
    const QString foreignGone = path(QStringLiteral("old\\gone.png"));
    const QString found = image(QStringLiteral("s/hero.png"));
    Element *body = addBody(QStringLiteral("body"), {foreign, foreignGone});

    MissingSpriteResolver resolver(nullptr);
    FakeUser user;
    user.attach(resolver);
    user.presses = {searchButton, QStringLiteral("Continue")};
    user.folders = {path(QStringLiteral("s"))};
    QVERIFY(resolver.resolve(m_model.get()));
    QCOMPARE(user.shown.first().lines, (QStringList{path(QStringLiteral("old/gone.png")),
                                                    path(QStringLiteral("old/hero.png"))}));
    QCOMPARE(body->imageFileNames(), (QStringList{foreignGone, found}));
    QCOMPARE(body->currentImageName(), found);

    // A second resolver goes over the same model, in which the path without a match is still
    // missing. Its change line quotes the stored form, backslash included.
    MissingSpriteResolver remover(nullptr);
    FakeUser second;
    second.attach(remover);
    second.presses = {removeButton, QStringLiteral("Continue")};
    QVERIFY(remover.resolve(m_model.get()));
    QCOMPARE(body->imageFileNames(), QStringList{found});
    QCOMPARE(remover.changes(),
             QStringList{QStringLiteral("body: removed sprite ") + foreignGone});
}

// With the real modal dialogs handed in, a test answers them as a user would.
void TestMissingSpriteResolver::realDialogsDriveTheRepair()
{
    const QString lost = path(QStringLiteral("old/hero.png"));
    // Lies below the folder in which the dialog opens, so typing just the folder name is enough to
    // select it.
    const QString found = image(QStringLiteral("old/found/hero.png"));
    Element *body = addBody(QStringLiteral("hero"), {lost});

    QStringList summary;
    bool sawFolderDialog = false;
    // The return right after click() ends the loop, as the click may already have closed the
    // dialog. QFAIL leaves only this lambda, not the test, but still marks the test as failed.
    const auto pressButton = [](QWidget *modal, const QString &text) {
        for (QPushButton *button : modal->findChildren<QPushButton *>()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button ") + text));
    };
    // resolve() blocks inside each modal dialog, so the answers have to be arranged beforehand.
    // Each handler sets up the next one before it closes its own dialog; done afterwards, the next
    // dialog could open with nobody to answer it.
    actOnNextModal([&](QWidget *listModal) {
        QCOMPARE(listModal->windowTitle(), QStringLiteral("Sprites not found"));
        actOnNextModal([&](QWidget *folderModal) {
            auto *dialog = qobject_cast<QFileDialog *>(folderModal);
            QVERIFY(dialog);
            sawFolderDialog = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select search path"));
            actOnNextModal([&](QWidget *summaryModal) {
                const auto *list = summaryModal->findChild<QListWidget *>(QStringLiteral("mList"));
                // Testing list in the condition turns a missing widget into an empty summary,
                // which the comparison at the end reports instead of a crash.
                for (int i = 0; list && i < list->count(); ++i)
                    summary.append(list->item(i)->text());
                pressButton(summaryModal, QStringLiteral("Continue"));
            });
            QCOMPARE(QDir(dialog->directory()).absolutePath(), path(QStringLiteral("old")));
            // The name field is an internal child of Qt's own file dialog, found by object name.
            // The text is relative to the dialog's folder, so it selects old/found.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("found"));
            // accept() is protected in QFileDialog; invoking it by name through the meta-object
            // reaches it all the same.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        pressButton(listModal, searchButton);
    });

    // The real questions, as the editor's window hands them in.
    MissingSpriteResolver::Choosers choosers;
    choosers.runDialog = [](GListDialog &dialog) { return dialog.exec(); };
    choosers.chooseFolder = [](QWidget *parent, const QString &caption, const QString &dir) {
        return GFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
    };
    MissingSpriteResolver resolver(nullptr, choosers);
    QVERIFY(resolver.resolve(m_model.get()));
    // The checks inside the handlers count only if the handlers ran; this flag proves that the
    // folder dialog did appear.
    QVERIFY(sawFolderDialog);
    QCOMPARE(body->imageFileNames(), QStringList{found});
    QCOMPARE(summary, QStringList{QStringLiteral("hero: Updated file path ") + lost
                                  + QStringLiteral(" --> ") + found});
    QVERIFY(m_model->isModified());
}

void TestMissingSpriteResolver::normalisedPath_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/a/b.png" << "/a/b.png";
    QTest::newRow("backslashes") << "/a\\b\\c.png" << "/a/b/c.png";
    QTest::newRow("double slash") << "/a//b.png" << "/a/b.png";
    // A relative path is made absolute against the current directory of the process, hence the
    // expectation computed at run time.
    QTest::newRow("relative") << "rel/x.png" << QDir::currentPath() + "/rel/x.png";
}

void TestMissingSpriteResolver::normalisedPath()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(MissingSpriteResolver::normalisedPath(input), expected);
}

void TestMissingSpriteResolver::bestMatch_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("expected");
    QTest::newRow("suffix wins") << "/old/y/a.png" << QStringList{"/s/x/a.png", "/s/y/a.png"}
                                 << "/s/y/a.png";
    // Both candidates share the ending /a.png, 6 characters, with the missing path. The beginning
    // decides: "/" gives 1 for the first, "/s/" gives 3 for the second.
    QTest::newRow("prefix counts") << "/s/old/a.png" << QStringList{"/t/a.png", "/s/a.png"}
                                   << "/s/a.png";
    // Both candidates share 1 leading and 6 trailing characters, so a later one must be strictly
    // better to replace an earlier one.
    QTest::newRow("tie keeps earliest") << "/m/a.png" << QStringList{"/p/a.png", "/q/a.png"}
                                        << "/p/a.png";
    // Nothing in common is still a match: the first candidate is returned, and an empty result is
    // left for an empty list.
    QTest::newRow("all zero takes first") << "x" << QStringList{"a", "b"} << "a";
    QTest::newRow("none") << "x" << QStringList() << "";
}

void TestMissingSpriteResolver::bestMatch()
{
    QFETCH(QString, missing);
    QFETCH(QStringList, candidates);
    QFETCH(QString, expected);
    QCOMPARE(MissingSpriteResolver::bestMatch(missing, candidates), expected);
}

void TestMissingSpriteResolver::commonLengths_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<int>("suffix");
    // Prefix and suffix are measured independently and may cover the same characters, so equal
    // strings of length 3 give 3 for both.
    QTest::newRow("equal overlaps") << "abc" << "abc" << 3 << 3;
    QTest::newRow("shorter bounds") << "ab" << "abab" << 2 << 2;
    QTest::newRow("disjoint") << "abc" << "xyz" << 0 << 0;
    QTest::newRow("empty") << "" << "abc" << 0 << 0;
    // Each emoji is two UTF-16 units, here D83D DE00 and D83D DE01. The prefix is "a" plus the
    // shared first unit, 2, and the suffix is just "b", 1, so a length can end inside a surrogate
    // pair.
    QTest::newRow("utf-16 units") << "a\U0001F600b" << "a\U0001F601b" << 2 << 1;
}

void TestMissingSpriteResolver::commonLengths()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, prefix);
    QFETCH(int, suffix);
    QCOMPARE(MissingSpriteResolver::commonPrefixLength(a, b), prefix);
    QCOMPARE(MissingSpriteResolver::commonSuffixLength(a, b), suffix);
    // Swapping the arguments must change nothing, which also tries the shorter string on either
    // side.
    QCOMPARE(MissingSpriteResolver::commonPrefixLength(b, a), prefix);
    QCOMPARE(MissingSpriteResolver::commonSuffixLength(b, a), suffix);
}

// The tests create widgets, so they need the QApplication that this macro sets up.
QTEST_MAIN(TestMissingSpriteResolver)
#include "tst_missingspriteresolver.moc"
