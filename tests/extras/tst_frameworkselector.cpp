/*
 * Checks the dialog for choosing a framework, both for a first choice and for converting from a
 * current one. A fixed set of four frameworks is built once and shared by the tests, and each
 * dialog gets it as a popular, a generic and a complete list. The dialog shows these as sections
 * with header rows in one list model, so the tests address entries by row number. A search
 * replaces the sections by a flat result list, and OK depends on an entry being selected.
 */
#include "gframeworkselector.h"
#include "iframeworkdescription.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// A minimal description with fixed id and name. The id is what the dialog returns as the choice,
// while the name is what the list shows.
class Framework : public IFrameworkDescription
{
public:
    Framework(const QString &id, const QString &name) : m_id(id), m_name(name) {}
    QString id() const override { return m_id; }
    QString displayName() const override { return m_name; }
    QIcon icon() const override
    {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::darkCyan);
        return QIcon(pixmap);
    }

private:
    QString m_id;
    QString m_name;
};

} // namespace

class TestFrameworkSelector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void modes_data();
    void modes();
    void search();
    void acceptingAndHeaders();
    void lookAtIt();

private:
    std::unique_ptr<GFrameworkSelector> make(const QString &current);
    QStringList shownTexts(GFrameworkSelector &dialog);
    QPushButton *ok(GFrameworkSelector &dialog)
    {
        return dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    QListView *list(GFrameworkSelector &dialog) { return dialog.findChild<QListView *>("frameworkList"); }

    // Owns the descriptions, while the lists below hold plain pointers to them. Because of the
    // unique_ptr, the objects stay in place when the vector grows, so pointers taken earlier
    // remain valid.
    std::vector<std::unique_ptr<Framework>> m_frameworks;
    QList<IFrameworkDescription *> m_popular, m_generic, m_all;
};

void TestFrameworkSelector::initTestCase()
{
    // Returns the plain pointer so that one object can stand in several lists; ownership stays
    // with the vector.
    const auto add = [this](const char *id, const char *name) {
        m_frameworks.push_back(std::make_unique<Framework>(QString::fromLatin1(id), QString::fromLatin1(name)));
        return m_frameworks.back().get();
    };
    Framework *box2d = add("box2d", "Box2D");
    Framework *json = add("json", "Generic JSON");
    Framework *old = add("old", "Old Engine (Deprecated)");
    Framework *chipmunk = add("chipmunk", "Chipmunk");
    m_popular = {box2d};
    m_generic = {json};
    // The complete list repeats the popular and generic entries, which is why Box2D and Generic
    // JSON take up two rows each in the unfiltered view.
    m_all = {box2d, chipmunk, json, old};
}

std::unique_ptr<GFrameworkSelector> TestFrameworkSelector::make(const QString &current)
{
    return std::make_unique<GFrameworkSelector>(nullptr, m_popular, m_generic, m_all, current);
}

// Reads the model behind the view, so the result follows the current filter and includes header
// rows, whose texts start with "---".
QStringList TestFrameworkSelector::shownTexts(GFrameworkSelector &dialog)
{
    QStringList texts;
    QAbstractItemModel *model = list(dialog)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

void TestFrameworkSelector::modes_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("convert");
    // Without a current framework the dialog offers a plain choice. With one it offers a
    // conversion, which adds the defaults checkbox and a different OK text.
    QTest::newRow("choose") << QString() << false;
    QTest::newRow("convert") << QStringLiteral("box2d") << true;
}

void TestFrameworkSelector::modes()
{
    QFETCH(QString, current);
    QFETCH(bool, convert);
    auto dialog = make(current);
    dialog->show();
    auto *check = dialog->findChild<QCheckBox *>("applyDefaultsCheckbox");
    QCOMPARE(check->isVisible(), convert);
    QVERIFY(check->isChecked());
    QCOMPARE(ok(*dialog)->text() == QLatin1String("Convert"), convert);
    // OK follows the selection: converting starts with the current framework selected, choosing
    // starts with none.
    QCOMPARE(ok(*dialog)->isEnabled(), convert);
    const QModelIndexList selected = list(*dialog)->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), convert ? 1 : 0);
    // The popular row, not the one in "all".
    if (convert)
        QCOMPARE(selected.first().row(), 1);
    QCOMPARE(shownTexts(*dialog),
             (QStringList{"---popular", "Box2D", "---generic", "Generic JSON", "---all", "Box2D", "Chipmunk",
                          "Generic JSON", "Old Engine (Deprecated)"}));
}

void TestFrameworkSelector::search()
{
    auto dialog = make(QStringLiteral("box2d"));
    dialog->show();
    dialog->activateWindow();
    // Keyboard focus exists only in an active window, so the focus check has to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto *filter = dialog->findChild<QLineEdit *>("filterLineEdit");
    QCOMPARE(QApplication::focusWidget(), filter);
    // The word occurs only in the name of the deprecated entry, which the full list shows but this
    // search doesn't. The earlier selection is gone as well, so OK is disabled.
    QTest::keyClicks(filter, QStringLiteral("ENGINE"));
    QVERIFY(shownTexts(*dialog).isEmpty());
    QVERIFY(!ok(*dialog)->isEnabled());
    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("GEN"));
    // Case doesn't matter, and the entry appears once although it is in two sections; the headers
    // are gone too.
    QCOMPARE(shownTexts(*dialog), QStringList{"Generic JSON"});
    // Down in the search field selects a result without leaving the field, which is what enables
    // OK.
    QTest::keyClick(filter, Qt::Key_Down);
    QVERIFY(ok(*dialog)->isEnabled());
    ok(*dialog)->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->selectedFrameworkId(), QStringLiteral("json"));
    QVERIFY(dialog->applyDefaults());

    auto again = make(QString());
    again->show();
    again->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(again.get()));
    auto *filterAgain = again->findChild<QLineEdit *>("filterLineEdit");
    QTest::keyClicks(filterAgain, QStringLiteral("x"));
    QTest::keyClick(filterAgain, Qt::Key_Backspace);
    // 9 rows are the 3 headers and 6 entries of the unfiltered list.
    QCOMPARE(shownTexts(*again).size(), 9);
    // With the headers back, Down selects nothing.
    QTest::keyClick(filterAgain, Qt::Key_Down);
    QVERIFY(!ok(*again)->isEnabled());
}

void TestFrameworkSelector::acceptingAndHeaders()
{
    auto dialog = make(QString());
    dialog->show();
    QAbstractItemModel *model = list(*dialog)->model();
    // Row 0 is a header: a double click there must neither choose anything nor close the dialog.
    dialog->frameworkDoubleClicked(model->index(0, 0));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->selectedFrameworkId().isEmpty());
    // Without a selection the OK handler must leave the dialog open. The exporter button, tried
    // next, doesn't close it either.
    dialog->createButtonClicked();
    QVERIFY(dialog->isVisible());
    dialog->createExporterClicked();
    QVERIFY(dialog->isVisible());
    // Row 6 is Chipmunk: three headers and the popular and generic entries fill rows 0 to 4, and
    // Box2D in the full section is row 5.
    dialog->frameworkDoubleClicked(model->index(6, 0));
    QCOMPARE(dialog->selectedFrameworkId(), QStringLiteral("chipmunk"));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    auto texts = make(QString());
    texts->setTexts(QStringLiteral("Pick"), QStringLiteral("<b>Pick one:</b>"));
    QCOMPARE(texts->windowTitle(), QStringLiteral("Pick"));
    // A header row takes one line; an entry its own 40 pixels.
    QCOMPARE(list(*texts)->sizeHintForIndex(list(*texts)->model()->index(0, 0)).height(),
             list(*texts)->fontMetrics().height());
    QCOMPARE(list(*texts)->sizeHintForIndex(list(*texts)->model()->index(1, 0)).height(), 40);
}

void TestFrameworkSelector::lookAtIt()
{
    // Makes a picture for a person to look at and compares nothing, so it is skipped unless the
    // variable is set. The folder has to exist, because saving a pixmap doesn't create it.
    const QByteArray folder = qgetenv("OSTREL_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("set OSTREL_SCREENSHOTS to a folder to get a picture");
    auto dialog = make(QStringLiteral("box2d"));
    dialog->show();
    // Grabs the dialog once it is really on screen, with its final layout.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/frameworkselector.png"));
}

QTEST_MAIN(TestFrameworkSelector)
#include "tst_frameworkselector.moc"
