/*
 * Checks the size, texts, exit code and selection behaviour of GListDialog from the outside,
 * finding its child widgets by object name. The size tests compare the dialog with expectedSize(),
 * which recomputes the size from the list font, and then with the upper bound that applies. The
 * exit code tests arm actOnNextModal() before calling exec(), because exec() blocks until the
 * dialog is closed. Test methods with a _data() partner run once per row.
 */
#include "glistdialog.h"
#include "modaldialogdriver.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

class TestListDialog : public QObject
{
    Q_OBJECT

private slots:
    void formTextsReplaced();
    void withoutLinesKeepsFormSize();
    void growsWithLines_data();
    void growsWithLines();
    void boundedByActiveWindow();
    void resultIsButtonId_data();
    void resultIsButtonId();
    void escapeGivesZero();
    void linesCannotBeSelected();

private:
    // Valid for at least one line: an empty list would give 59 by 149 here, while the dialog then
    // keeps its form size of 419 by 225.
    static QSize expectedSize(const GListDialog &dialog, const QStringList &lines);
};

QSize TestListDialog::expectedSize(const GListDialog &dialog, const QStringList &lines)
{
    // The font is taken from the list itself, since a style may give item views a font other than
    // the dialog's.
    const QFontMetrics metrics(dialog.findChild<QListWidget *>(QStringLiteral("mList"))->font());
    int width = -1;
    int height = -1;
    for (const QString &line : lines) {
        height += metrics.height() + 3;
        width = std::max(width, metrics.horizontalAdvance(line) + 40);
    }
    return QSize(width + 60, height + 150);
}

void TestListDialog::formTextsReplaced()
{
    GListDialog dialog(nullptr, QStringLiteral("Sprites not found"),
                       QStringLiteral("Failed to load following sprite images:"));
    QCOMPARE(dialog.objectName(), QStringLiteral("GListDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sprites not found"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("mLabel"))->text(),
             QStringLiteral("Failed to load following sprite images:"));
}

void TestListDialog::withoutLinesKeepsFormSize()
{
    GListDialog dialog(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    dialog.addButton(QStringLiteral("Continue"), 1);
    QCOMPARE(dialog.size(), QSize(419, 225));
}

void TestListDialog::growsWithLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << QStringList{QStringLiteral("/sprites/hero.png")};
    // The widest line is in the middle, so taking the first or the last line's width would fail.
    QTest::newRow("widest line wins")
        << QStringList{QStringLiteral("short"), QStringLiteral("a considerably longer line"),
                       QStringLiteral("mid length")};
}

// Without an active window the bound is 640 by 480.
void TestListDialog::growsWithLines()
{
    QFETCH(QStringList, lines);
    // An active window would replace the 640 by 480 bound, so the test stops here if there is one.
    QVERIFY(!QApplication::activeWindow());
    GListDialog dialog(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    for (const QString &line : lines)
        dialog.addItem(line);
    QCOMPARE(dialog.size(), expectedSize(dialog, lines).boundedTo(QSize(640, 480)));

    GListDialog many(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    // The 200 lines add at least 3 pixels each, which with the fixed 149 passes 480 whatever the
    // font height.
    for (int i = 0; i < 200; ++i)
        many.addIconItem(QIcon(), QStringLiteral("line %1 ").arg(i).repeated(30));
    QCOMPARE(many.size(), QSize(640, 480));
}

void TestListDialog::boundedByActiveWindow()
{
    QWidget window;
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    // The bound comes from the active window, so activation has to be complete before lines are
    // added.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    GListDialog dialog(&window, QStringLiteral("t"), QStringLiteral("m"));
    const QStringList lines{QStringLiteral("one")};
    dialog.addItem(lines.first());
    QCOMPARE(dialog.size(), expectedSize(dialog, lines));

    GListDialog many(&window, QStringLiteral("t"), QStringLiteral("m"));
    for (int i = 0; i < 300; ++i)
        many.addItem(QStringLiteral("entry %1 ").arg(i).repeated(30));
    QCOMPARE(many.size(), QSize(1000, 700));
}

void TestListDialog::resultIsButtonId_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("result");
    // The ids start at 2 to stay clear of 0 and 1, the codes QDialog uses for rejected and
    // accepted.
    QTest::newRow("search") << QStringLiteral("Search...") << 2;
    QTest::newRow("remove") << QStringLiteral("Remove from project") << 3;
    QTest::newRow("continue") << QStringLiteral("Continue without sprite") << 4;
}

void TestListDialog::resultIsButtonId()
{
    QFETCH(QString, pressed);
    QFETCH(int, result);
    GListDialog dialog(nullptr, QStringLiteral("Sprites not found"), QStringLiteral("m"));
    dialog.addButton(QStringLiteral("Search..."), 2);
    dialog.addButton(QStringLiteral("Remove from project"), 3);
    dialog.addButton(QStringLiteral("Continue without sprite"), 4);
    dialog.addItem(QStringLiteral("a.png"));
    // Finds the button by its exact label, so the labels in the data rows must match those passed
    // to addButton().
    actOnNextModal([pressed](QWidget *modal) {
        for (QPushButton *button : modal->findChildren<QPushButton *>())
            if (button->text() == pressed)
                QTest::mouseClick(button, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), result);
}

void TestListDialog::escapeGivesZero()
{
    GListDialog dialog(nullptr, QStringLiteral("Summary"),
                       QStringLiteral("Following changes have been made:"));
    dialog.addButton(QStringLiteral("Continue"), 1);
    actOnNextModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Escape rejects the dialog, which yields 0. The button has id 1, so the result cannot be
    // mistaken for a press of it.
    QCOMPARE(dialog.exec(), 0);
}

void TestListDialog::linesCannotBeSelected()
{
    GListDialog dialog(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    dialog.addItem(QStringLiteral("first"));
    // A null icon still makes an ordinary line with its text.
    dialog.addIconItem(QIcon(), QStringLiteral("second"));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("mList"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), QStringLiteral("second"));
    QCOMPARE(list->selectionMode(), QAbstractItemView::NoSelection);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The click goes to the viewport because visualItemRect() returns viewport coordinates, and it
    // waits for exposure so that the items are laid out.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(list->selectedItems().isEmpty());
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestListDialog)
#include "tst_listdialog.moc"
