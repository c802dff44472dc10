/*
 * Exercises validation messages, the list of ignored warning ids behind them, and the buttons that
 * add ids to it. A message carries a severity, an id, a document and a text, and its copies share
 * one record holding the buttons and the cached ignore decision. Asking a message whether it is
 * ignored consults the ids kept by its document and the process-wide list, which has a permanent
 * part stored in the settings and a temporary part dropped by a timer. Because that list outlives
 * a single test, its state is reset before each one. Tests therefore arrange ids first and ask
 * afterwards, since the first answer for an info or warning sticks.
 */
#include "gglobalignorelist.h"
#include "gignoredwarningsdocument.h"
#include "gsettings.h"
#include "gvalidatebutton.h"
#include "gvalidationstate.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A document that keeps its ignored ids through the interface, as a document window does.
class InterfaceDocument : public QObject, public GIgnoredWarningsDocument
{
    Q_OBJECT
    Q_INTERFACES(GIgnoredWarningsDocument)

public:
    QStringList ignoredWarnings() const override { return m_ids; }
    void setIgnoredWarnings(const QStringList &ids) override
    {
        m_ids = ids;
        // Counts calls, even those that pass an unchanged list, so that a test can tell a skipped
        // write from a repeated one.
        ++writes;
    }

    QStringList m_ids;
    int writes = 0;
};

// A document that declares the property itself.
class PropertyDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList ignoredWarnings MEMBER m_ids)

public:
    QStringList m_ids;
};

// Qt Test runs initTestCase() once and init() before every test function and every data row. A
// slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TestValidationState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void copiesShareOneRecord();
    void lastCopyReleasesButtons();
    void factories_data();
    void factories();
    void errorsAreNeverIgnored();
    void ignoreDecisionIsCachedPerRecord();
    void documentListComesFirst_data();
    void documentListComesFirst();
    void deletedDocumentCountsAsNone();
    void listFunctions_data();
    void listFunctions();

    void ignoreGloballyStoresOnce();
    void ignoreTemporarilyForgetsAfterLastNewAddition();
    void temporaryResetIntervalIsOneDay();
    void containsIsCaseSensitive();
    void removeAndClear();

    void ignoreAlwaysButton();
    void ignoreInFileButton_data();
    void ignoreInFileButton();
    void ignoreInFileWithoutDocument();

    void escapedTextIsNotMarkup();

private:
    QTemporaryDir m_dir;
    // Numbers the settings files s1.ini, s2.ini and so on. It grows per data row too, so two rows
    // never share stored ids.
    int m_run = 0;
};

void TestValidationState::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestValidationState::init()
{
    // A fresh settings file per test: the permanent ignore list starts empty every time.
    GSettingsBase::setSettingsFile(m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_run)));
    // The list is a single instance, so temporary ids from the previous test would still be held.
    // Calling the timeout slot by hand forgets them without waiting for the timer.
    GGlobalIgnoreList::instance()->onResetTimerTimeout();
    // Undoes the 150 ms interval that one of the tests sets; otherwise ids added temporarily in
    // later tests could vanish midway.
    GGlobalIgnoreList::instance()->setResetInterval(GGlobalIgnoreList::defaultResetInterval);
}

void TestValidationState::copiesShareOneRecord()
{
    GValidationState original(GValidationState::Warning, QStringLiteral("w1"), nullptr,
                              QStringLiteral("text"));
    GValidationState copy = original;
    // Starts with a record of its own, so the assignment below has to replace that record rather
    // than just share an empty one.
    GValidationState assigned(GValidationState::Info, QString(), nullptr, QString());
    assigned = copy;
    QVERIFY(copy.sharesRecordWith(original));
    QVERIFY(assigned.sharesRecordWith(original));

    // A button added through one copy is seen through the others.
    copy.withIgnoreGlobalButton();
    QCOMPARE(original.buttons().size(), 1);
    QCOMPARE(assigned.buttons().size(), 1);
    QVERIFY(assigned.hasButtons());

    // The ignore decision taken through one copy holds for all of them.
    QVERIFY(!original.isIgnored());
    // The question was put to original, not to assigned, so the decision read here has come
    // through the shared record.
    QCOMPARE(assigned.ignoreCache(), int(GValidationState::NotIgnored));

    // A list holds copies of the same record too.
    GValidationStateList list{original};
    // The list element is another handle on the same record: one button from above plus this one
    // makes the two that copy reports.
    list.first().addButton(new GValidateButtonIgnoreGlobal(QStringLiteral("w1")));
    QCOMPARE(copy.buttons().size(), 2);
}

void TestValidationState::lastCopyReleasesButtons()
{
    // A QPointer becomes null when its object is destroyed, so the button's end can be observed
    // without touching a dangling pointer.
    QPointer<GValidateButton> button;
    {
        GValidationState state = GValidationState::warning(QStringLiteral("w"), nullptr,
                                                           QStringLiteral("m"));
        button = state.buttons().first();
        GValidationState copy = state;
    }
    // Released with deleteLater(): still there until the event loop turns.
    QVERIFY(button);
    // Deferred deletions are delivered explicitly, as no event loop runs between these lines. A
    // null receiver means the events of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!button);
}

void TestValidationState::factories_data()
{
    // The number picks the case in the switch of factories(): 0 and 1 build errors, 2 and 3 infos,
    // 4 and 5 warnings, with the odd numbers standing for the variants that return a list.
    // Severities are 1 for info, 2 for warning and 3 for error.
    QTest::addColumn<int>("factory");
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("labels");

    const QStringList always{QStringLiteral("Ignore always")};
    const QStringList both{QStringLiteral("Ignore always"), QStringLiteral("Ignore in file")};
    // The error factories take only a message, so the id is expected to be empty and no ignore
    // button is offered.
    QTest::newRow("error") << 0 << false << 3 << QString() << QStringList();
    QTest::newRow("errorList") << 1 << false << 3 << QString() << QStringList();
    QTest::newRow("info without document") << 2 << false << 1 << "i" << always;
    QTest::newRow("info with document") << 2 << true << 1 << "i" << both;
    QTest::newRow("infoList") << 3 << false << 1 << "i" << always;
    QTest::newRow("warning without document") << 4 << false << 2 << "w" << always;
    QTest::newRow("warning with document") << 4 << true << 2 << "w" << both;
    QTest::newRow("warningList") << 5 << false << 2 << "w" << always;
}

void TestValidationState::factories()
{
    QFETCH(int, factory);
    QFETCH(bool, withDocument);
    QFETCH(int, severity);
    QFETCH(QString, id);
    QFETCH(QStringList, labels);

    // A plain QObject without a list of ignored ids is enough to get the "Ignore in file" button;
    // only a null document leaves it out.
    QObject document;
    QObject *doc = withDocument ? &document : nullptr;
    const QString message = QStringLiteral("the message");
    GValidationStateList list;
    switch (factory) {
    case 0: list << GValidationState::error(message); break;
    case 1: list = GValidationState::errorList(message); break;
    case 2: list << GValidationState::info(id, doc, message); break;
    case 3: list = GValidationState::infoList(id, message); break;
    case 4: list << GValidationState::warning(id, doc, message); break;
    case 5: list = GValidationState::warningList(id, message); break;
    }
    QCOMPARE(list.size(), 1);
    const GValidationState state = list.first();
    QCOMPARE(state.severity(), severity);
    QCOMPARE(state.message(), message);
    QCOMPARE(state.id(), id);
    QStringList shown;
    // Labels are collected in button order, so the comparison also fixes that "Ignore always"
    // precedes "Ignore in file". Other tests rely on this when they take the first or last button.
    for (GValidateButton *button : state.buttons())
        shown << button->label();
    QCOMPARE(shown, labels);
}

void TestValidationState::errorsAreNeverIgnored()
{
    // The id is put in both the global list and the document's list, so only the severity can keep
    // the message shown.
    GGlobalIgnoreList::instance()->ignoreGlobally(QStringLiteral("e"));
    PropertyDocument document;
    document.m_ids = QStringList{QStringLiteral("e")};
    GValidationState state(GValidationState::Error, QStringLiteral("e"), &document,
                           QStringLiteral("broken"));
    QVERIFY(!state.isIgnored());
    // For an error the answer comes without a decision being recorded, hence the cache still says
    // Undecided after isIgnored().
    QCOMPARE(state.ignoreCache(), int(GValidationState::Undecided));
}

void TestValidationState::ignoreDecisionIsCachedPerRecord()
{
    GValidationState early = GValidationState::warning(QStringLiteral("late"), nullptr,
                                                       QStringLiteral("m"));
    GValidationState earlyCopy = early;
    // This call takes and stores the decision. Without it the record would be decided only after
    // the id had been added below, and would come out as ignored.
    QVERIFY(!early.isIgnored());

    GGlobalIgnoreList::instance()->ignoreGlobally(QStringLiteral("late"));
    // Decided before the id was ignored: stays shown, through every copy.
    QVERIFY(!early.isIgnored());
    QVERIFY(!earlyCopy.isIgnored());
    // A fresh message with the same id is ignored.
    GValidationState fresh = GValidationState::warning(QStringLiteral("late"), nullptr,
                                                       QStringLiteral("m"));
    QVERIFY(fresh.isIgnored());
    QCOMPARE(fresh.ignoreCache(), int(GValidationState::Ignored));
}

void TestValidationState::documentListComesFirst_data()
{
    QTest::addColumn<int>("documentKind");
    QTest::addColumn<QStringList>("documentIds");
    QTest::addColumn<QStringList>("globalIds");
    QTest::addColumn<bool>("ignored");

    const QStringList id{QStringLiteral("w")};
    const QStringList other{QStringLiteral("x")};
    // 0: interface, 1: declared property, 2: dynamic property, 3: plain object
    for (int kind = 0; kind < 3; ++kind) {
        const QByteArray name = QByteArray::number(kind);
        QTest::newRow(name + " in document") << kind << id << QStringList() << true;
        // A document list that lacks the id does not settle the matter: with "x" in the document
        // and "w" in the global list, the message "w" is still ignored.
        QTest::newRow(name + " in global") << kind << other << id << true;
        QTest::newRow(name + " nowhere") << kind << other << other << false;
        QTest::newRow(name + " other case") << kind << QStringList{QStringLiteral("W")}
                                            << QStringList() << false;
    }
    // Kind 3 has no list of its own, so its rows stay outside the loop and leave the document ids
    // empty.
    QTest::newRow("no property, global decides") << 3 << QStringList() << id << true;
    QTest::newRow("no property, nowhere") << 3 << QStringList() << QStringList() << false;
}

void TestValidationState::documentListComesFirst()
{
    QFETCH(int, documentKind);
    QFETCH(QStringList, documentIds);
    QFETCH(QStringList, globalIds);
    QFETCH(bool, ignored);

    InterfaceDocument interfaceDocument;
    PropertyDocument propertyDocument;
    QObject plain;
    QObject *document = &plain;
    switch (documentKind) {
    case 0:
        interfaceDocument.m_ids = documentIds;
        document = &interfaceDocument;
        break;
    case 1:
        propertyDocument.m_ids = documentIds;
        document = &propertyDocument;
        break;
    case 2:
        // QObject does not declare this property, so setProperty() creates a dynamic one, the
        // third way a document can hold its ids.
        plain.setProperty("ignoredWarnings", documentIds);
        break;
    default:
        break;
    }
    for (const QString &id : globalIds)
        GGlobalIgnoreList::instance()->ignoreGlobally(id);

    // Declared after the documents and so destroyed before them; the document pointer stays valid
    // for as long as the message exists.
    const GValidationState state = GValidationState::warning(QStringLiteral("w"), document,
                                                             QStringLiteral("m"));
    QCOMPARE(state.isIgnored(), ignored);
}

void TestValidationState::deletedDocumentCountsAsNone()
{
    // The document's list holds "w", so the message would be ignored if the document were still
    // there when the question is asked.
    auto *document = new PropertyDocument;
    document->m_ids = QStringList{QStringLiteral("w")};
    GValidationState state = GValidationState::warning(QStringLiteral("w"), document,
                                                       QStringLiteral("m"));
    // Has to happen before the first isIgnored(): the decision is taken on asking, not on
    // construction, and once cached it would hide the effect of the deletion.
    delete document;
    QVERIFY(!state.document());
    QVERIFY(!state.isIgnored());
}

void TestValidationState::listFunctions_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("hasButtons");
    QTest::addColumn<bool>("noneIgnored");
    QTest::addColumn<bool>("hasWarnings");
    QTest::addColumn<bool>("isValid");
    QTest::addColumn<int>("highest");

    // Letters: e error, w warning with buttons, i info with buttons, W ignored warning with
    // buttons, p plain warning without buttons, P ignored plain warning without buttons.
    QTest::newRow("empty") << "" << false << false << false << true << 0;
    QTest::newRow("error") << "e" << false << true << false << false << 3;
    QTest::newRow("warning") << "w" << true << true << true << true << 2;
    // An info counts for hasWarnings as well, whereas the error row above does not; only errors
    // make a list invalid.
    QTest::newRow("info") << "i" << true << true << true << true << 1;
    // Ignoring hides the message from hasButtons and hasWarnings but not from the highest
    // severity, which stays 2.
    QTest::newRow("ignored warning") << "W" << false << false << false << true << 2;
    QTest::newRow("plain warning") << "p" << false << true << true << true << 2;
    QTest::newRow("ignored plain warning") << "P" << false << false << false << true << 2;
    // One ignored entry is enough to make noneIgnored false, even beside an error that is shown.
    QTest::newRow("ignored and error") << "We" << false << false << false << false << 3;
    QTest::newRow("info error warning") << "iew" << true << true << true << false << 3;
}

void TestValidationState::listFunctions()
{
    QFETCH(QString, list);
    QFETCH(bool, hasButtons);
    QFETCH(bool, noneIgnored);
    QFETCH(bool, hasWarnings);
    QFETCH(bool, isValid);
    QFETCH(int, highest);

    // Added before the messages are asked about, so that W and P, which carry this id, are decided
    // as ignored.
    GGlobalIgnoreList::instance()->ignoreTemporarily(QStringLiteral("ignored"));
    GValidationStateList states;
    for (const QChar c : list) {
        switch (c.unicode()) {
        case 'e': states << GValidationState::error(QStringLiteral("e")); break;
        case 'w': states << GValidationState::warning(QStringLiteral("w"), nullptr, "w"); break;
        case 'i': states << GValidationState::info(QStringLiteral("i"), nullptr, "i"); break;
        case 'W':
            states << GValidationState::warning(QStringLiteral("ignored"), nullptr, "W");
            break;
        // The constructor, unlike the factories, adds no buttons. The 2 is the warning severity,
        // so p differs from w in its missing buttons.
        case 'p': states << GValidationState(2, QStringLiteral("p"), nullptr, "p"); break;
        case 'P': states << GValidationState(2, QStringLiteral("ignored"), nullptr, "P"); break;
        }
    }
    QCOMPARE(validationListHasButtons(states), hasButtons);
    QCOMPARE(validationListNoneIgnored(states), noneIgnored);
    QCOMPARE(validationListHasWarnings(states), hasWarnings);
    QCOMPARE(validationListIsValid(states), isValid);
    QCOMPARE(validationListHighestSeverity(states), highest);
}

void TestValidationState::ignoreGloballyStoresOnce()
{
    GGlobalIgnoreList *list = GGlobalIgnoreList::instance();
    QSignalSpy changed(list, &GGlobalIgnoreList::ignoredWarningsChanged);
    list->ignoreGlobally(QStringLiteral("a"));
    list->ignoreGlobally(QStringLiteral("b"));
    list->ignoreGlobally(QStringLiteral("a"));
    // Adding "a" a second time changes nothing and sends no signal: three calls, two changes.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(list->storedIgnoredWarnings(), (QStringList{"a", "b"}));
    // Read through a separate GSettings object, which shows that the ids reached the settings and
    // are not merely held by the list.
    QCOMPARE(GSettings().value(QStringLiteral("ignoredWarnings")).toStringList(),
             (QStringList{"a", "b"}));
    QVERIFY(list->contains(QStringLiteral("b")));
    // The permanent part is the setting itself: a change there is seen at once.
    GSettings().setValue(QStringLiteral("ignoredWarnings"), QStringList{"c"});
    QVERIFY(list->contains(QStringLiteral("c")));
    QVERIFY(!list->contains(QStringLiteral("a")));
}

void TestValidationState::ignoreTemporarilyForgetsAfterLastNewAddition()
{
    GGlobalIgnoreList *list = GGlobalIgnoreList::instance();
    // A short interval stands for the day: A at 0, B at 60% of it, A again later.
    list->setResetInterval(150);
    QSignalSpy changed(list, &GGlobalIgnoreList::ignoredWarningsChanged);
    list->ignoreTemporarily(QStringLiteral("A"));
    // Timeline in ms, leaving aside delays: A at 0 sets the deadline to 150, B at 90 moves it to
    // 240, A again at 130 leaves it there, and the check after the last wait falls at 160.
    QTest::qWait(90);
    list->ignoreTemporarily(QStringLiteral("B"));
    const int remainingAfterB = list->resetTimer().remainingTime();
    QTest::qWait(40);
    list->ignoreTemporarily(QStringLiteral("A"));
    // Adding a held id neither signals nor restarts the timer.
    QCOMPARE(changed.count(), 2);
    // About 110 ms remain against about 150 right after B. Had the repeated A restarted the timer,
    // the full interval would be left again.
    QVERIFY(list->resetTimer().remainingTime() < remainingAfterB);
    QVERIFY(list->contains(QStringLiteral("A")));
    QVERIFY(list->contains(QStringLiteral("B")));
    // Temporary ids are found by contains() but never enter the stored list.
    QVERIFY(list->storedIgnoredWarnings().isEmpty());

    // The first deadline (150 ms after A) has passed; both still held until B's.
    QTest::qWait(30);
    QVERIFY(list->contains(QStringLiteral("A")));
    QTRY_VERIFY_WITH_TIMEOUT(!list->contains(QStringLiteral("A")), 400);
    QVERIFY(!list->contains(QStringLiteral("B")));
    // One signal each for adding A and B, and a single one for the reset that drops both together.
    QCOMPARE(changed.count(), 3);

    // An empty temporary part gives no signal when the timer fires.
    list->onResetTimerTimeout();
    QCOMPARE(changed.count(), 3);
}

void TestValidationState::temporaryResetIntervalIsOneDay()
{
    GGlobalIgnoreList *list = GGlobalIgnoreList::instance();
    QVERIFY(!list->resetTimer().isActive());
    list->ignoreTemporarily(QStringLiteral("day"));
    QVERIFY(list->resetTimer().isActive());
    QVERIFY(list->resetTimer().isSingleShot());
    // 24 * 60 * 60 * 1000 = 86,400,000 ms, which fits in an int.
    QCOMPARE(list->resetTimer().interval(), 86400000);
    // Stands in for the timer firing, which a test cannot wait a day for.
    list->onResetTimerTimeout();
    QVERIFY(!list->contains(QStringLiteral("day")));
}

void TestValidationState::containsIsCaseSensitive()
{
    GGlobalIgnoreList *list = GGlobalIgnoreList::instance();
    list->ignoreGlobally(QStringLiteral("Mixed"));
    list->ignoreTemporarily(QStringLiteral("Temp"));
    QVERIFY(list->contains(QStringLiteral("Mixed")));
    // Matching is exact in both parts: this checks the permanent one, the next line the temporary
    // one.
    QVERIFY(!list->contains(QStringLiteral("mixed")));
    QVERIFY(!list->contains(QStringLiteral("TEMP")));
}

void TestValidationState::removeAndClear()
{
    GGlobalIgnoreList *list = GGlobalIgnoreList::instance();
    list->ignoreGlobally(QStringLiteral("p"));
    list->ignoreTemporarily(QStringLiteral("t"));
    // Created after the two additions, so it counts only the signals sent by the removals.
    QSignalSpy changed(list, &GGlobalIgnoreList::ignoredWarningsChanged);

    list->remove(QStringLiteral("none"));
    QCOMPARE(changed.count(), 0);
    // remove() works on either part: "t" leaves the temporary ids while "p" stays stored, and the
    // next call takes "p" out of the settings.
    list->remove(QStringLiteral("t"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!list->contains(QStringLiteral("t")));
    QCOMPARE(list->storedIgnoredWarnings(), QStringList{"p"});
    list->remove(QStringLiteral("p"));
    QCOMPARE(changed.count(), 2);
    QVERIFY(list->storedIgnoredWarnings().isEmpty());

    list->ignoreGlobally(QStringLiteral("q"));
    list->ignoreTemporarily(QStringLiteral("u"));
    changed.clear();
    list->clear();
    // Both parts held an id, yet clearing them sends one signal, not one per part.
    QCOMPARE(changed.count(), 1);
    QVERIFY(list->storedIgnoredWarnings().isEmpty());
    // The key itself is gone from the settings, rather than left behind with an empty list.
    QVERIFY(!GSettings().contains(QStringLiteral("ignoredWarnings")));
    QVERIFY(!list->contains(QStringLiteral("u")));
    // The timer keeps running; when it fires there is nothing left to forget.
    QVERIFY(list->resetTimer().isActive());
    list->onResetTimerTimeout();
    QCOMPARE(changed.count(), 1);
}

void TestValidationState::ignoreAlwaysButton()
{
    GValidationState state = GValidationState::warning(QStringLiteral("always"), nullptr,
                                                       QStringLiteral("m"));
    GValidateButton *button = state.buttons().first();
    // Both lambdas append to this one list, so it records the relative order of two signals from
    // different senders, which two separate spies would not show.
    QStringList order;
    connect(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged, this,
            [&order] { order << QStringLiteral("changed"); });
    connect(button, &GValidateButton::revalidate, this,
            [&order] { order << QStringLiteral("revalidate"); });

    button->triggerExecution();
    // Runs on the next turn of the event loop, not within the click.
    QVERIFY(order.isEmpty());
    // The id is in the list before revalidate goes out, so a receiver that validates again already
    // finds it ignored.
    QTRY_COMPARE(order, (QStringList{"changed", "revalidate"}));
    QCOMPARE(GGlobalIgnoreList::instance()->storedIgnoredWarnings(), QStringList{"always"});
    // The list and this test object both outlive the function. A connection left in place would
    // run the lambda on a later change, with a reference to an order that no longer exists.
    disconnect(GGlobalIgnoreList::instance(), nullptr, this, nullptr);
}

void TestValidationState::ignoreInFileButton_data()
{
    QTest::addColumn<int>("documentKind");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("interface, new id") << 0 << QStringList{"a"} << QStringList{"a", "id"};
    // An id already held must not appear twice, and the document must not be written to at all.
    QTest::newRow("interface, held id") << 0 << QStringList{"id"} << QStringList{"id"};
    QTest::newRow("declared property") << 1 << QStringList() << QStringList{"id"};
    QTest::newRow("dynamic property") << 2 << QStringList{"x"} << QStringList{"x", "id"};
    // The object starts without the property; pressing the button has to create it.
    QTest::newRow("no property yet") << 3 << QStringList() << QStringList{"id"};
}

void TestValidationState::ignoreInFileButton()
{
    QFETCH(int, documentKind);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    InterfaceDocument interfaceDocument;
    interfaceDocument.m_ids = before;
    PropertyDocument propertyDocument;
    propertyDocument.m_ids = before;
    QObject plain;
    if (documentKind == 2)
        plain.setProperty("ignoredWarnings", before);
    // The casts give the branches one common type, as pointers to two unrelated document classes
    // cannot be mixed in a conditional expression.
    QObject *document = documentKind == 0 ? static_cast<QObject *>(&interfaceDocument)
            : documentKind == 1          ? static_cast<QObject *>(&propertyDocument)
                                         : &plain;

    GValidationState state = GValidationState::warning(QStringLiteral("id"), document,
                                                       QStringLiteral("m"));
    // With a document the message has two buttons, and the one for the file comes last.
    GValidateButton *button = state.buttons().last();
    QCOMPARE(button->label(), QStringLiteral("Ignore in file"));
    QSignalSpy revalidate(button, &GValidateButton::revalidate);
    // exec() does its work within the call, unlike triggerExecution(), so the results can be
    // checked straight away.
    button->exec();
    // Expected for the held id too: revalidation is requested even when the document's list did
    // not change.
    QCOMPARE(revalidate.count(), 1);
    QCOMPARE(documentIgnoredWarnings(document), after);
    if (documentKind == 0)
        QCOMPARE(interfaceDocument.writes, before == after ? 0 : 1);
    // Nothing reached the global list.
    QVERIFY(!GGlobalIgnoreList::instance()->contains(QStringLiteral("id")));
    // A fresh message for that document is now hidden.
    QVERIFY(GValidationState::warning(QStringLiteral("id"), document, "m").isIgnored());
}

void TestValidationState::ignoreInFileWithoutDocument()
{
    GValidationState state(GValidationState::Warning, QStringLiteral("id"), nullptr, "m");
    // A null document adds no button, and as the constructor adds none either, the message stays
    // without buttons.
    state.withIgnoreFileButton(nullptr);
    QVERIFY(!state.hasButtons());

    auto *document = new QObject;
    GValidateButtonIgnoreFile button(document, QStringLiteral("id"));
    // The button outlives its document here. Executing it afterwards must do nothing, and the
    // missing revalidate signal shows that it stopped early.
    delete document;
    QSignalSpy revalidate(&button, &GValidateButton::revalidate);
    button.exec();
    QCOMPARE(revalidate.count(), 0);
}

void TestValidationState::escapedTextIsNotMarkup()
{
    // Mixes a tag with a quoted attribute, a bare ampersand and an unclosed tag. The ampersand
    // needs escaping as well, or text that looks like an entity would be read as one.
    const QString name = QStringLiteral("<a href=\"file:///etc\">x</a> & <b>");
    const QString escaped = GValidationState::escaped(name);
    QVERIFY(!escaped.contains(QLatin1Char('<')));
    QVERIFY(escaped.contains(QStringLiteral("&amp;")));
}

// Supplies main() with an application object, which the timers and deferred deletions above depend
// on. The moc output is included below because the Q_OBJECT classes are defined in this source
// file and not in a header.
QTEST_MAIN(TestValidationState)
#include "tst_validationstate.moc"
