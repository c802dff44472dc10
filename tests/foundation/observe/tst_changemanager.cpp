/*
 * Checks the order, number and timing of the callbacks that ChangeManager delivers when an
 * Observable notifies its observers, both directly and through bulk operations. The tests wire
 * subjects to recorders, trigger notifications or destructions, and compare one shared string log
 * with the exact sequence expected. The manager is a single instance that all tests share, so
 * cleanup() resets it between them. In each test the log is declared first and so outlives the
 * recorders that write to it.
 */
#include "changemanager.h"
#include "observable.h"
#include "observer.h"

#include "glogserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Recorder casts the observable it is given down to this type to read name, so a recorder may only
// be registered with a Subject.
struct Subject : Observable
{
    explicit Subject(QString n) : name(std::move(n)) {}
    QString name;
};

// Records every callback as "observer:event:subject" into a shared log; an optional hook runs
// inside observableChanged so a test can re-enter the manager.
class Recorder : public Observer
{
public:
    Recorder(QString n, QStringList *log) : name(std::move(n)), m_log(log) {}

    // Logs before running the hook, so whatever the hook triggers appears after this entry.
    void observableChanged(Observable *observable) override
    {
        m_log->append(name + QStringLiteral(":changed:") + static_cast<Subject *>(observable)->name);
        if (onChanged) {
            // Runs a copy, so the callable stays alive even if the hook replaces onChanged or
            // deletes this recorder.
            auto hook = onChanged;
            hook(observable);
        }
    }
    // The entry has two parts only, such as "b:destroyed", because the subject's name can no
    // longer be read.
    void observableDestroyed(Observable *) override
    {
        // The subject is half destroyed here: identity only.
        m_log->append(name + QStringLiteral(":destroyed"));
    }

    QString name;
    // Empty by default, in which case the recorder only logs.
    std::function<void(Observable *)> onChanged;

private:
    // Not owned; it must outlive the recorder.
    QStringList *m_log;
};

} // namespace

class TestChangeManager : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void newestObserverFirst();
    void duplicateRegistrationCalledOnce();
    void reRegisteredObserverMovesToFront();
    void callbackUnregistersLaterObserver();
    void callbackRegistersNewObserver();
    void observerDestroyedDuringDelivery();
    void observableDestroyedDuringOwnDelivery();
    void destroyedObservableTellsEachObserverOnce();
    void destroyedObserverNoLongerCalled();
    void silentObservableNeverRegisters();

    void bulkDeliversEachObservableOnceInLastOrder();
    void nestedBulkDeliversAtOutermostEnd();
    void observableDestroyedInsideBulk();
    void renotifiedDuringDispatch();
    void bulkOpenedByDispatchCallbackKeepsOuterPending();
    void skipObserver();
    void unbalancedEndIsIgnored();
    void purgeKeepsLiveRegistrations();
    void statisticsReport();
    void observersThatComeAndGoLeaveNothing_data();
    void observersThatComeAndGoLeaveNothing();
};

void TestChangeManager::cleanup()
{
    // Qt Test calls this after each test function and data row, once the test's locals are gone.
    // The next test thus starts from a reset manager even when a failed QCOMPARE returned early in
    // the middle of a bulk operation.
    ChangeManager::instance().reset();
}

// b registered last and is called first; the expected logs of the later tests build on this order.
void TestChangeManager::newestObserverFirst()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log), b("b", &log);
    x.addObserver(&a);
    x.addObserver(&b);
    x.notifyObservers();
    QCOMPARE(log, QStringList({"b:changed:x", "a:changed:x"}));
}

void TestChangeManager::duplicateRegistrationCalledOnce()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log);
    x.addObserver(&a);
    x.addObserver(&a);
    x.notifyObservers();
    QCOMPARE(log, QStringList({"a:changed:x"}));
}

// Bringing the old registration back to life at its former place would give b before a.
void TestChangeManager::reRegisteredObserverMovesToFront()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log), b("b", &log);
    x.addObserver(&a);
    x.addObserver(&b);
    x.removeObserver(&a);
    x.addObserver(&a);
    x.notifyObservers();
    // a is called once, at the place of its newest registration.
    QCOMPARE(log, QStringList({"a:changed:x", "b:changed:x"}));
}

// b, the newest, runs first and removes a while a still waits for its turn in the same delivery. A
// registration therefore has to hold at the moment of the call, not just when the delivery began.
void TestChangeManager::callbackUnregistersLaterObserver()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log), b("b", &log);
    x.addObserver(&a);
    x.addObserver(&b);
    b.onChanged = [&](Observable *) { x.removeObserver(&a); };
    x.notifyObservers();
    QCOMPARE(log, QStringList({"b:changed:x"}));
}

// An observer added in the middle of a delivery waits for the next notification. There c comes
// first, being the newest, which gives the second and third entries of the final log.
void TestChangeManager::callbackRegistersNewObserver()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log), c("c", &log);
    x.addObserver(&a);
    a.onChanged = [&](Observable *) { x.addObserver(&c); };
    x.notifyObservers();
    QCOMPARE(log, QStringList({"a:changed:x"}));
    a.onChanged = nullptr;
    x.notifyObservers();
    QCOMPARE(log, QStringList({"a:changed:x", "c:changed:x", "a:changed:x"}));
}

// a is registered with two subjects and deleted from b's callback while x is still delivering. Its
// destruction has to end both registrations, so neither the rest of this delivery nor the later
// calls on x and y may reach it.
void TestChangeManager::observerDestroyedDuringDelivery()
{
    QStringList log;
    Subject x("x"), y("y");
    auto *a = new Recorder("a", &log);
    Recorder b("b", &log);
    x.addObserver(a);
    y.addObserver(a);
    x.addObserver(&b);
    b.onChanged = [&](Observable *) { delete a; };
    x.notifyObservers();
    QCOMPARE(log, QStringList({"b:changed:x"}));
    // Cleared before x notifies again, as the hook would delete a a second time.
    b.onChanged = nullptr;
    x.notifyObservers();
    y.notifyObservers();
    QCOMPARE(log, QStringList({"b:changed:x", "b:changed:x"}));
}

// The subject is deleted while its own notifyObservers() is still on the stack, so nothing after
// b's callback may touch x. Both observers hear of the destruction, and a gets no changed call
// afterwards.
void TestChangeManager::observableDestroyedDuringOwnDelivery()
{
    QStringList log;
    auto *x = new Subject("x");
    Recorder a("a", &log), b("b", &log);
    x->addObserver(&a);
    x->addObserver(&b);
    b.onChanged = [&](Observable *) { delete x; };
    x->notifyObservers();
    QCOMPARE(log, QStringList({"b:changed:x", "b:destroyed", "a:destroyed"}));
}

void TestChangeManager::destroyedObservableTellsEachObserverOnce()
{
    QStringList log;
    Recorder a("a", &log), b("b", &log);
    // Kept past the subject's lifetime as a bare address to look up registrations with; the test
    // never dereferences it.
    Observable *identity = nullptr;
    {
        Subject x("x");
        identity = &x;
        x.addObserver(&a);
        x.addObserver(&b);
        // a is still registered, so this neither adds a second callback nor moves it forward: the
        // order stays b, a. Only a removal in between gives a new place, as in
        // reRegisteredObserverMovesToFront().
        x.addObserver(&a);
    }
    QCOMPARE(log, QStringList({"b:destroyed", "a:destroyed"}));
    QVERIFY(!ChangeManager::instance().isRegistered(&a, identity));
    QVERIFY(!ChangeManager::instance().isRegistered(&b, identity));
}

void TestChangeManager::destroyedObserverNoLongerCalled()
{
    QStringList log;
    Subject x("x"), y("y");
    {
        Recorder a("a", &log);
        x.addObserver(&a);
        y.addObserver(&a);
        // Shows that the registration existed, so that the empty log at the end proves something.
        QVERIFY(ChangeManager::instance().isRegistered(&a, &x));
    }
    x.notifyObservers();
    y.notifyObservers();
    QVERIFY(log.isEmpty());
}

// Callbacks need a registration made through the subject; one made with the manager alone brings
// none. hasObservers() also stays true after a is removed, so it must not be read as "somebody is
// registered now".
void TestChangeManager::silentObservableNeverRegisters()
{
    QStringList log;
    Recorder a("a", &log);
    Subject x("x");
    QVERIFY(!x.hasObservers());
    ChangeManager::instance().addObserver(&a, &x); // behind the subject's back
    x.notifyObservers();
    QVERIFY(log.isEmpty());
    x.addObserver(&a);
    x.removeObserver(&a);
    QVERIFY(x.hasObservers());
}

// Notified as x, y, x, the subjects are delivered as y, x: the second notification of x replaces
// the first and takes the later place. Within x the newest observer still goes first, so b
// precedes a.
void TestChangeManager::bulkDeliversEachObservableOnceInLastOrder()
{
    QStringList log;
    Subject x("x"), y("y");
    Recorder a("a", &log), b("b", &log);
    x.addObserver(&a);
    x.addObserver(&b);
    y.addObserver(&a);
    ChangeManager &manager = ChangeManager::instance();
    manager.beginBulkOperation();
    x.notifyObservers();
    y.notifyObservers();
    x.notifyObservers();
    QVERIFY(log.isEmpty());
    manager.endBulkOperation();
    QCOMPARE(log, QStringList({"a:changed:y", "b:changed:x", "a:changed:x"}));
}

// The first end only lowers the depth from 2 to 1, so x stays held. Its two notifications, made at
// different depths, merge into one callback, and after the outermost end a notification is
// delivered at once again.
void TestChangeManager::nestedBulkDeliversAtOutermostEnd()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log);
    x.addObserver(&a);
    ChangeManager &manager = ChangeManager::instance();
    manager.beginBulkOperation();
    manager.beginBulkOperation();
    x.notifyObservers();
    manager.endBulkOperation();
    QVERIFY(log.isEmpty());
    x.notifyObservers();
    manager.endBulkOperation();
    QCOMPARE(log, QStringList({"a:changed:x"}));
    x.notifyObservers();
    QCOMPARE(log.size(), 2);
}

// The destruction is told immediately, even inside the bulk operation, and takes the held
// notification of x with it. That of y is unaffected and arrives at the end.
void TestChangeManager::observableDestroyedInsideBulk()
{
    QStringList log;
    Subject y("y");
    auto *x = new Subject("x");
    Recorder a("a", &log);
    x->addObserver(&a);
    y.addObserver(&a);
    ChangeManager &manager = ChangeManager::instance();
    manager.beginBulkOperation();
    x->notifyObservers();
    y.notifyObservers();
    delete x;
    QCOMPARE(log, QStringList({"a:destroyed"}));
    manager.endBulkOperation();
    QCOMPARE(log, QStringList({"a:destroyed", "a:changed:y"}));
}

// y is notified again from a's callback while its first notification still waits in the running
// dispatch. The two are not merged, so b is called twice.
void TestChangeManager::renotifiedDuringDispatch()
{
    QStringList log;
    Subject x("x"), y("y");
    Recorder a("a", &log), b("b", &log);
    x.addObserver(&a);
    y.addObserver(&b);
    bool once = true;
    a.onChanged = [&](Observable *) {
        if (once) {
            once = false;
            y.notifyObservers();
        }
    };
    ChangeManager &manager = ChangeManager::instance();
    manager.beginBulkOperation();
    x.notifyObservers();
    y.notifyObservers();
    manager.endBulkOperation();
    QCOMPARE(log, QStringList({"a:changed:x", "b:changed:y", "b:changed:y"}));
}

// The bulk operation that a's callback opens and closes delivers z alone at its end. y belongs to
// the outer dispatch and follows only once the callback has returned, hence the order x, z, y.
void TestChangeManager::bulkOpenedByDispatchCallbackKeepsOuterPending()
{
    QStringList log;
    Subject x("x"), y("y"), z("z");
    Recorder a("a", &log), b("b", &log), c("c", &log);
    x.addObserver(&a);
    y.addObserver(&b);
    z.addObserver(&c);
    ChangeManager &manager = ChangeManager::instance();
    a.onChanged = [&](Observable *) {
        manager.beginBulkOperation();
        z.notifyObservers();
        manager.endBulkOperation();
    };
    manager.beginBulkOperation();
    x.notifyObservers();
    y.notifyObservers();
    manager.endBulkOperation();
    QCOMPARE(log, QStringList({"a:changed:x", "c:changed:z", "b:changed:y"}));
}

void TestChangeManager::skipObserver()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log), b("b", &log);
    x.addObserver(&a);
    x.addObserver(&b);
    ChangeManager &manager = ChangeManager::instance();

    a.skipPendingNotifications(); // nothing pending: no effect
    manager.beginBulkOperation();
    x.notifyObservers();
    // Affects only a: b still receives the held notification of x.
    a.skipPendingNotifications();
    manager.endBulkOperation();
    QCOMPARE(log, QStringList({"b:changed:x"}));

    x.notifyObservers(); // the skip ended with the bulk operation
    QCOMPARE(log, QStringList({"b:changed:x", "b:changed:x", "a:changed:x"}));
}

// The depth must stop at 0. From -1, the next beginBulkOperation() would only reach 0, as if no
// bulk operation were open.
void TestChangeManager::unbalancedEndIsIgnored()
{
    QStringList log;
    Subject x("x");
    Recorder a("a", &log);
    x.addObserver(&a);
    ChangeManager &manager = ChangeManager::instance();
    manager.endBulkOperation();
    QCOMPARE(manager.bulkDepth(), 0);
    x.notifyObservers();
    QCOMPARE(log, QStringList({"a:changed:x"}));
}

void TestChangeManager::purgeKeepsLiveRegistrations()
{
    QStringList log;
    Subject x("x"), y("y");
    Recorder a("a", &log), b("b", &log);
    x.addObserver(&a);
    y.addObserver(&b);
    ChangeManager &manager = ChangeManager::instance();
    for (int i = 0; i < 5001; ++i) {
        // b stays registered with y throughout, so the purge has to tell its dead registrations
        // with x from the live one with y.
        x.addObserver(&b);
        x.removeObserver(&b);
    }
    manager.beginBulkOperation();
    manager.endBulkOperation(); // 5001 removals: no purge yet
    for (int i = 0; i < 5000; ++i)
        y.removeObserver(&a); // never registered: counts all the same
    // An empty bulk operation is enough to trigger the check. The count is now 5001 + 5000 =
    // 10001.
    manager.beginBulkOperation();
    manager.endBulkOperation(); // now above 10000: purged
    x.notifyObservers();
    y.notifyObservers();
    QCOMPARE(log, QStringList({"a:changed:x", "b:changed:y"}));
}

void TestChangeManager::statisticsReport()
{
    QStringList log;
    Subject x("x"), y("y");
    std::vector<std::unique_ptr<Recorder>> many;
    for (int i = 0; i < 100; ++i) {
        // Held by pointer, so each registered address stays valid when the vector grows.
        many.push_back(std::make_unique<Recorder>("r", &log));
        x.addObserver(many.back().get());
    }
    Recorder a("a", &log), b("b", &log);
    y.addObserver(&a);
    y.removeObserver(&a); // stays in the tables as one stale entry
    y.addObserver(&b);

    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    GLogServer::instance()->setLogFile(path);
    ChangeManager::instance().dumpStatistics();
    // Logging moves away from the file before it is read and before dir deletes it.
    GLogServer::instance()->setLogFile(QString());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList texts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Skips only pieces without any bytes, such as the one after the last newline. A log line
        // whose message is empty is kept and becomes "", which the check of entry 18 relies on.
        // section() drops the first three fields, so "p | q | r | 2 observables" gives "2
        // observables".
        if (!line.isEmpty())
            texts << QString::fromUtf8(line).section(" | ", 3).trimmed();
    }
    // Returns on a mismatch, which keeps every at() below within range.
    QCOMPARE(texts.size(), 19);
    QCOMPARE(texts.at(0), QString("2 observables"));
    QCOMPARE(texts.at(1), QString("1 observables with at least 2 observers"));
    QCOMPARE(texts.at(2), QString("1 observables with at least 10 observers"));
    QCOMPARE(texts.at(3), QString("0 observables with at least 1000 observers"));
    QVERIFY2(texts.at(7).startsWith("large observables: \"") && texts.at(7).contains("Subject"),
             qPrintable(texts.at(7)));
    QCOMPARE(texts.at(8), QString("deleted entries: 1"));
    // The 100 recorders on x plus b; a has no registration left and is not counted.
    QCOMPARE(texts.at(9), QString("101 observers"));
    QCOMPARE(texts.at(10), QString("0 observers with at least 2 observables"));
    QCOMPARE(texts.at(16), QString("large observers: \"\""));
    QCOMPARE(texts.at(17), QString("deleted entries: 0")); // a is no longer registered anywhere
    QCOMPARE(texts.at(18), QString(""));
}

// However an observer's registrations end, nothing of them stays behind for later calls to walk.
void TestChangeManager::observersThatComeAndGoLeaveNothing_data()
{
    QTest::addColumn<int>("observables");
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("one-observable-destroyed") << 1 << true;
    QTest::newRow("ten-observables-destroyed") << 10 << true;
    QTest::newRow("ten-observables-removed") << 10 << false;
}

void TestChangeManager::observersThatComeAndGoLeaveNothing()
{
    QFETCH(int, observables);
    QFETCH(bool, destroyed);
    QStringList log;
    std::vector<std::unique_ptr<Subject>> subjects;
    for (int i = 0; i < observables; ++i)
        subjects.push_back(std::make_unique<Subject>(QString::number(i)));
    Recorder stays("stays", &log);
    subjects.front()->addObserver(&stays);
    ChangeManager &manager = ChangeManager::instance();
    // Taken with the one lasting registration in place, so the rounds below must bring the count
    // back to exactly this value.
    const qsizetype before = manager.entryCount();

    for (int i = 0; i < 1000; ++i) {
        // Destroyed at the end of each round in every row; the rows differ in whether its
        // registrations are still there at that moment.
        auto passing = std::make_unique<Recorder>("passing", &log);
        for (const auto &subject : subjects)
            subject->addObserver(passing.get());
        if (!destroyed) {
            for (const auto &subject : subjects)
                subject->removeObserver(passing.get());
        }
    }
    // With ten observables, 10000 registrations have come and gone by now. No bulk operation ended
    // in between, so the count has to be right without the purge that
    // purgeKeepsLiveRegistrations() sets off that way.
    QCOMPARE(manager.entryCount(), before);
    subjects.front()->notifyObservers();
    QCOMPARE(log, QStringList({"stays:changed:0"}));
}

// Supplies a main() that runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestChangeManager)
#include "tst_changemanager.moc"
