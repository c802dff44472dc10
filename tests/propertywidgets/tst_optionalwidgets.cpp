/*
 * Tests a set of property widgets: hex field, unsigned spin box and slider, file and directory
 * fields, and a point editor. Most tests bind a widget to a property of Record, act on one side
 * and compare the other. File dialogs never open: a runner installed before each test stores the
 * request in m_requests and answers with m_answer, where an empty answer stands for cancelling.
 * Tests must therefore set m_answer before triggering a dialog, and the runner is removed again
 * after each test.
 */
#include "gdirectoryedit.h"
#include "gdoublespinbox.h"
#include "gfilenameedit.h"
#include "ghexlineedit.h"
#include "gimagebutton.h"
#include "glineedit.h"
#include "gpointeditwidget.h"
#include "gsettings.h"
#include "gslideruint.h"
#include "gspinboxuint.h"
#include "testsupportwidgets.h"
#include "widgetresources.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

// The key and mask setters log each call but notify only on a real change. The two file name
// setters notify on every write, so widgets bound to them also have to cope with notifications
// that bring nothing new.
class Record : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(uint mask READ mask WRITE setMask NOTIFY maskChanged)
    Q_PROPERTY(GFileName outputDir READ outputDir WRITE setOutputDir NOTIFY outputDirChanged)
    Q_PROPERTY(GFileName image READ image WRITE setImage NOTIFY imageChanged)

public:
    QString key() const { return m_key; }
    void setKey(const QString &key)
    {
        keys << key;
        if (key == m_key)
            return;
        m_key = key;
        emit keyChanged(key);
    }
    uint mask() const { return m_mask; }
    void setMask(uint mask)
    {
        // Logged before the comparison, so a needless or wrong write in passing is seen even if
        // the final value is right.
        masks << mask;
        if (mask == m_mask)
            return;
        m_mask = mask;
        emit maskChanged(mask);
    }
    GFileName outputDir() const { return m_outputDir; }
    void setOutputDir(const GFileName &dir)
    {
        m_outputDir = dir;
        emit outputDirChanged(dir);
    }
    GFileName image() const { return m_image; }
    void setImage(const GFileName &image)
    {
        ++imageWrites;
        m_image = image;
        emit imageChanged(image);
    }

    QStringList keys;
    QList<uint> masks;
    int imageWrites = 0;

signals:
    void keyChanged(const QString &key);
    void maskChanged(uint mask);
    void outputDirChanged(const GFileName &dir);
    void imageChanged(const GFileName &image);

private:
    QString m_key;
    uint m_mask = 0;
    GFileName m_outputDir;
    GFileName m_image;
};

// Accepts everything; it is there to show whether validation got as far as the added callbacks.
class KeyChecks
{
public:
    GValidationStateList check(QWidget *, QString)
    {
        ++runs;
        return GValidationStateList();
    }
    int runs = 0;
};

class TestOptionalWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hexMessages_data();
    void hexMessages();
    void hexWritesLowerCase();

    void unsignedSpinBoxNeverWraps_data();
    void unsignedSpinBoxNeverWraps();
    void unsignedSpinBoxTyping_data();
    void unsignedSpinBoxTyping();
    void unsignedSpinBoxMatchesPlainArithmetic();
    void unsignedSlider();

    void fileFilters_data();
    void fileFilters();
    void directoryDialogStart();
    void directoryDialogRemembersFolder();
    void fileDialogStart_data();
    void fileDialogStart();
    void cancelChangesNothing();
    void cleanPressedWritesEmptyPath();
    void fileNameIsAMetaType();

    void pointEdit();

private:
    QTemporaryDir m_dir;
    QList<GFilePathDialogRequest> m_requests;
    // Returned by the dialog runner. Left empty, the dialog counts as cancelled.
    QString m_answer;
};

void TestOptionalWidgets::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initWidgetResources();
}

void TestOptionalWidgets::init()
{
    useFreshSettings(m_dir.path());
    m_requests.clear();
    m_answer.clear();
    // The runner is set for the class, not for one widget, so it also serves edits created later
    // in a test. It reads m_answer at call time, which lets a test change the answer between two
    // dialogs.
    GAbstractFilePathEdit::setDialogRunner([this](const GFilePathDialogRequest &request) {
        m_requests << request;
        return m_answer;
    });
}

void TestOptionalWidgets::cleanup()
{
    // The runner holds a pointer to this test object and would otherwise stay installed after it
    // is gone.
    GAbstractFilePathEdit::setDialogRunner(GAbstractFilePathEdit::DialogRunner());
}

// A wrong length ends the check before the callbacks run, while a wrong character doesn't. So
// "abcdef" with a maximum of 4 skips them, but "xyz" reaches them.
void TestOptionalWidgets::hexMessages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("callbacksRun");

    const QString notHex = QStringLiteral(
            "Not a valid hexadecimal value. Allowed characters are 0-9 a-f.");
    QTest::newRow("empty") << "" << 1 << 100000 << false
                           << QStringList{"Minimum length: 1 hex characters (currently: 0)"}
                           << false;
    // With equal limits the message names the one length required instead of a minimum.
    QTest::newRow("exact length") << "abcde" << 8 << 8 << false
                                  << QStringList{"The value must consist of 8 hex characters "
                                                 "(currently: 5)"}
                                  << false;
    QTest::newRow("not hex") << "xyz" << 1 << 100000 << false << QStringList{notHex} << true;
    // Blanks aren't trimmed away before the character check, so " ab" isn't hexadecimal.
    QTest::newRow("leading blank") << " ab" << 1 << 100000 << false << QStringList{notHex}
                                   << true;
    QTest::newRow("too long") << "abcdef" << 1 << 4 << false
                              << QStringList{"Maximum length: 4 hex characters (currently: 6)"}
                              << false;
    QTest::newRow("fine") << "C0FFEE" << 1 << 100000 << false << QStringList() << true;
    // Two blanks count as empty here. Once empty is allowed, neither the minimum of 1 nor the
    // callbacks apply.
    QTest::newRow("empty allowed") << "  " << 1 << 100000 << true << QStringList() << false;
}

void TestOptionalWidgets::hexMessages()
{
    QFETCH(QString, text);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(bool, allowEmpty);
    QFETCH(QStringList, messages);
    QFETCH(bool, callbacksRun);

    GHexLineEdit edit;
    edit.setMinimumLength(minimum);
    edit.setMaximumLength(maximum);
    edit.setAllowEmpty(allowEmpty);
    KeyChecks checks;
    edit.addValidator(&checks, &KeyChecks::check);
    QStringList found;
    // The text is passed in directly, so the field's own text plays no part in the result.
    for (const GValidationState &state : edit.validateText(text)) {
        QCOMPARE(state.severity(), 3);
        found << state.message();
    }
    QCOMPARE(found, messages);
    // Only whether the callback ran is compared, not how often.
    QCOMPARE(checks.runs > 0, callbacksRun);
}

void TestOptionalWidgets::hexWritesLowerCase()
{
    QWidget window;
    auto *edit = new GHexLineEdit(&window);
    Record record;
    edit->bindProperty(&record, "key", false);
    QSignalSpy announced(edit, &GHexLineEdit::stringValueChanged);
    QVERIFY(showWithFocus(&window, edit));
    // Each key writes the lower-case form, and the property then notifies with a text that differs
    // from the one in the field.
    QTest::keyClicks(edit, QStringLiteral("AB1"));
    // The write-back's notify signal left the typed text alone.
    QCOMPARE(edit->text(), QStringLiteral("AB1"));
    QCOMPARE(record.key(), QStringLiteral("ab1"));
    QCOMPARE(announced.last().first().toString(), QStringLiteral("ab1"));
    // "AB1z" isn't hexadecimal, so the property keeps the last accepted value.
    QTest::keyClicks(edit, QStringLiteral("z"));
    QCOMPARE(record.key(), QStringLiteral("ab1"));
    // A change from outside replaces the field's text even while that text is invalid.
    record.setKey(QStringLiteral("ff"));
    QCOMPARE(edit->text(), QStringLiteral("ff"));
}

// The rows are both ends of the unsigned range, both sides of the largest int, where a signed
// value would turn negative, and one ordinary number.
void TestOptionalWidgets::unsignedSpinBoxNeverWraps_data()
{
    QTest::addColumn<uint>("value");

    QTest::newRow("zero") << 0u;
    QTest::newRow("small") << 42u;
    QTest::newRow("largest int") << 2147483647u;
    QTest::newRow("above int") << 2147483648u;
    QTest::newRow("largest unsigned") << 4294967295u;
}

// The box shows, steps and writes back every unsigned value as it is, also those above the int
// range that QSpinBox cannot hold itself.
void TestOptionalWidgets::unsignedSpinBoxNeverWraps()
{
    QFETCH(uint, value);

    GSpinBoxUInt box;
    // QString::number() writes plain digits, so the box must not follow the locale of the machine.
    box.setLocale(QLocale::c());
    QCOMPARE(box.minimum(), 0u);
    QCOMPARE(box.maximum(), 4294967295u);
    Record record;
    record.setMask(value);
    // Forgets the write made by the setup itself, so the list holds only what the box writes.
    record.masks.clear();
    box.bindProperty(&record, "mask", false);
    QCOMPARE(box.value(), value);
    QCOMPARE(box.text(), QString::number(value));
    // Showing the value writes back at most the value itself.
    for (const uint written : std::as_const(record.masks))
        QCOMPARE(written, value);

    box.stepDown();
    // Computed in 64 bits with 0 as its floor, because 0 - 1 in a uint would be 4294967295, the
    // very wrap the test looks for.
    const quint64 down = value == 0 ? 0 : quint64(value) - 1;
    QCOMPARE(quint64(record.mask()), down);
    box.stepUp();
    box.stepUp();
    // From 42 the box goes to 41 and then to 43. From 4294967295 it goes to 4294967294, and two
    // steps up would reach 4294967296, so the expected value is capped at the maximum.
    QCOMPARE(quint64(record.mask()), qMin<quint64>(down + 2, 4294967295u));
    record.setMask(value);
    QCOMPARE(box.text(), QString::number(value));
}

void TestOptionalWidgets::unsignedSpinBoxTyping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    // Typed over the selected 0: each keystroke that would leave digits only, 0 .. 4294967295,
    // is taken, every other one refused.
    QTest::addColumn<uint>("typed");

    QTest::newRow("largest") << "4294967295" << int(QValidator::Acceptable) << 4294967295u;
    // The state judges the whole text, the last column what typing leaves. The final 6 would
    // exceed the maximum and is refused, which leaves 429496729.
    QTest::newRow("past the largest") << "4294967296" << int(QValidator::Invalid) << 429496729u;
    // Nine nines fit and a tenth would not, so every later key is refused as well.
    QTest::newRow("far past") << "99999999999999999999999" << int(QValidator::Invalid) << 999999999u;
    QTest::newRow("zero") << "0" << int(QValidator::Acceptable) << 0u;
    // Empty text is Intermediate, since digits may still follow. No key is typed in this row, so
    // the box keeps its 0.
    QTest::newRow("empty") << "" << int(QValidator::Intermediate) << 0u;
    QTest::newRow("minus") << "-5" << int(QValidator::Invalid) << 5u;
    QTest::newRow("plus") << "+5" << int(QValidator::Invalid) << 5u;
    // Only the point is refused; the 5 after it is taken, which gives 15.
    QTest::newRow("point") << "1.5" << int(QValidator::Invalid) << 15u;
    QTest::newRow("comma") << "1,5" << int(QValidator::Invalid) << 15u;
    QTest::newRow("letters") << "12a" << int(QValidator::Invalid) << 12u;
}

void TestOptionalWidgets::unsignedSpinBoxTyping()
{
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(uint, typed);

    GSpinBoxUInt box;
    box.setLocale(QLocale::c());
    // validate() takes text and position by reference, so both must be variables. The position
    // stands behind the last character.
    int pos = int(text.size());
    QCOMPARE(int(box.validate(text, pos)), state);

    // Typed as a user types it: a refused keystroke leaves the value of the text before it.
    Record record;
    box.bindProperty(&record, "mask", false);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The first accepted key replaces the 0 the box starts with. In "-5" the refused minus must
    // leave that selection in place, or the 0 would remain beside the 5.
    box.selectAll();
    QTest::keyClicks(&box, text);
    QCOMPARE(box.text(), QString::number(typed));
    QCOMPARE(box.value(), typed);
    QCOMPARE(record.mask(), typed);
}

// The int that holds each value is a shortcut; the text shown and the steps taken are held
// against plain unsigned arithmetic and QString::number on seeded values.
void TestOptionalWidgets::unsignedSpinBoxMatchesPlainArithmetic()
{
    GSpinBoxUInt box;
    box.setLocale(QLocale::c());
    // A fixed seed gives the same 2000 values on every run, so a failure can be repeated.
    QRandomGenerator random(20261216);
    // The edges are listed by hand, because random values would hardly ever hit them.
    QList<uint> values{0u, 1u, 2147483646u, 2147483647u, 2147483648u, 2147483649u, 4294967294u, 4294967295u};
    for (int i = 0; i < 2000; ++i)
        values << random.generate();
    for (const uint value : values) {
        box.setValue(value);
        QCOMPARE(box.value(), value);
        QCOMPARE(box.text(), QString::number(value));
        // The two conversions must undo each other for every value, or a value set would be read
        // back as another.
        QCOMPARE(GSpinBoxUInt::valueAt(GSpinBoxUInt::positionOf(value)), value);
        box.stepBy(-1);
        QCOMPARE(box.value(), value == 0 ? 0u : value - 1);
        // The step down has moved the box, so the value is set again before stepping up.
        box.setValue(value);
        box.stepBy(1);
        QCOMPARE(box.value(), value == 4294967295u ? value : value + 1);
    }
    // Order is kept, so QSpinBox's range checks hold for the values.
    for (int i = 1; i < values.size(); ++i) {
        // Each neighbouring pair must compare the same way as values and as positions. Thus
        // 2147483647 has to lie below 2147483648 in positions too. Equal neighbours give false on
        // both sides.
        const bool less = values.at(i - 1) < values.at(i);
        QCOMPARE(GSpinBoxUInt::positionOf(values.at(i - 1)) < GSpinBoxUInt::positionOf(values.at(i)), less);
    }

    box.setRange(10, 65535);
    box.setValue(4294967295u);
    // Values outside the range are moved to the nearer end, not ignored: 4294967295 becomes 65535
    // and 3 becomes 10.
    QCOMPARE(box.value(), 65535u);
    QCOMPARE(box.text(), QStringLiteral("65535"));
    box.setValue(3);
    QCOMPARE(box.value(), 10u);
}

void TestOptionalWidgets::unsignedSlider()
{
    GSliderUInt slider;
    // Set before binding, because binding shows the property's value at once and limits it to the
    // range in force.
    slider.setRange(0, 100);
    Record record;
    record.setMask(250);
    record.masks.clear();
    slider.bindProperty(&record, "mask", false);
    // Outside the range: the slider shows its end and writes that end back.
    QCOMPARE(slider.value(), 100);
    // The 250 in the property is lost: binding alone has replaced it with 100.
    QCOMPARE(record.mask(), 100u);
    record.setMask(30);
    QCOMPARE(slider.value(), 30);
    // Squeezed into an int, this number would be negative and would put the slider at its lower
    // end. It has to count as too large instead.
    record.setMask(4000000000u);
    QCOMPARE(slider.value(), 100);
    // A range below zero never writes a wrapped value.
    slider.setRange(-10, 10);
    slider.setValue(-5);
    // Converted directly to uint, -5 would be 4294967291; the slider writes 0.
    QCOMPARE(record.mask(), 0u);

    WheelCatcher panel;
    panel.resize(200, 60);
    auto *inside = new GSliderUInt(&panel);
    inside->setOrientation(Qt::Horizontal);
    inside->setGeometry(10, 10, 150, 30);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    turnWheel(inside);
    // The wheel turn must pass through the slider to its parent, so that scrolling a panel doesn't
    // change values on the way. The panel's count shows that the event arrived there.
    QCOMPARE(panel.wheels, 1);
    QCOMPARE(inside->value(), 0);
}

// A filter only loses its star, so "*.png" gives ".png" and "txt" stays without a dot. Plain
// extensions get a dot put in front.
void TestOptionalWidgets::fileFilters_data()
{
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("extensions");

    QTest::newRow("filter *.png") << true << QStringList{"*.png"} << QStringList{".png"};
    QTest::newRow("filter without star") << true << QStringList{"txt"} << QStringList{"txt"};
    QTest::newRow("extensions") << false << QStringList{"png", "jpg"}
                                << QStringList{".png", ".jpg"};
}

void TestOptionalWidgets::fileFilters()
{
    QFETCH(bool, filter);
    QFETCH(QStringList, input);
    QFETCH(QStringList, extensions);

    GFileNameEdit edit;
    if (filter)
        edit.setFileFilter(input.first(), QStringLiteral("Images"), false);
    else
        edit.setFileExtensions(input, QStringLiteral("Images"), false);
    QCOMPARE(edit.fileTypes().extensions, extensions);
    for (const QString &extension : extensions)
        QCOMPARE(edit.fileTypes().descriptions.value(extension), QStringLiteral("Images"));
    // The false given to either setter is expected here and again in the dialog's request.
    QVERIFY(!edit.addMatchAllFilter());
    QCOMPARE(edit.hasKnownExtension(QStringLiteral("a") + extensions.first()), true);
    // Matching is case-sensitive: "a.PNG" isn't known when the extension is ".png". The comparison
    // would be true only for an extension without lower-case letters.
    QCOMPARE(edit.hasKnownExtension(QStringLiteral("a") + extensions.first().toUpper()),
             extensions.first() == extensions.first().toUpper());

    m_answer = QStringLiteral("/tmp/x.png");
    edit.triggerDialog();
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests.first().fileTypes.extensions, extensions);
    QCOMPARE(m_requests.first().addAllFiles, false);
}

void TestOptionalWidgets::directoryDialogStart()
{
    // m_answer stays empty in this test, so each dialog is cancelled and no chosen folder can
    // influence the next start.
    GDirectoryEdit edit;
    const QString existing = m_dir.filePath(QStringLiteral("exists"));
    QVERIFY(QDir().mkpath(existing));
    // Nothing stored, no text: the placeholder's nearest existing folder.
    edit.setPlaceholderText(existing + QStringLiteral("/missing"));
    edit.triggerDialog();
    QCOMPARE(m_requests.last().kind, GFilePathDialogRequest::Directory);
    QCOMPARE(m_requests.last().startPath, existing);
    edit.setPlaceholderText(existing);
    edit.triggerDialog();
    QCOMPARE(m_requests.last().startPath, existing);
    // Text in the field wins.
    edit.lineEdit()->setText(m_dir.path());
    edit.triggerDialog();
    QCOMPARE(m_requests.last().startPath, m_dir.path());
}

void TestOptionalWidgets::directoryDialogRemembersFolder()
{
    GDirectoryEdit edit;
    Record record;
    edit.bindProperty(&record, "outputDir", false);
    QSignalSpy changed(&edit, &GAbstractFilePathEdit::valueChanged);
    // Set before the click, since the runner returns it while the click is being handled.
    m_answer = m_dir.path();
    QTest::mouseClick(edit.folderButton(), Qt::LeftButton);
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(record.outputDir().toString(), m_dir.path());
    QCOMPARE(edit.lineEdit()->text(), m_dir.path());
    // At least one signal is required; the exact number is left open.
    QVERIFY(changed.count() >= 1);
    // The key is "last_" followed by the name of the bound property, so fields bound to different
    // names remember their folders separately.
    QCOMPARE(GSettings().value(QStringLiteral("last_outputDir")).toString(), m_dir.path());

    // With the field emptied, the next dialog starts at the stored folder.
    edit.lineEdit()->clear();
    // The second dialog is to be cancelled; only its start folder matters.
    m_answer.clear();
    edit.triggerDialog();
    QCOMPARE(m_requests.last().startPath, m_dir.path());
}

// Mode 1 saves and mode 0 opens. Text in the field comes first, then the suggested name when
// saving, then the stored folder, and the default directory last.
void TestOptionalWidgets::fileDialogStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("start");

    const QString dir = QDir::tempPath();
    // A path ending in ".app" starts in the folder that holds it. The ending is case-sensitive, so
    // the next row keeps its whole path.
    QTest::newRow("bundle starts beside it") << dir + "/Tool.app" << 0 << "" << "" << dir;
    QTest::newRow("upper-case bundle is a path") << dir + "/Tool.APP" << 0 << "" << ""
                                                 << dir + "/Tool.APP";
    QTest::newRow("save at suggested name") << "" << 1 << dir + "/out.json" << dir + "/old"
                                            << dir + "/out.json";
    // When opening, the suggested name is passed over and the stored folder is used.
    QTest::newRow("stored folder") << "" << 0 << dir + "/out.json" << dir << dir;
    // The stored folder doesn't exist, so the default is taken as given. No existing parent is
    // searched for, unlike with the directory field's placeholder.
    QTest::newRow("missing place gives default") << "" << 0 << "" << "/no/such/folder/at/all"
                                                 << "/default";
}

void TestOptionalWidgets::fileDialogStart()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QString, suggested);
    QFETCH(QString, stored);
    QFETCH(QString, start);

    GFileNameEdit edit;
    Record record;
    edit.bindProperty(&record, "image", true);
    edit.setMode(mode);
    edit.setSuggestedSaveName(suggested);
    edit.setDefaultDirectory(QStringLiteral("/default"));
    // An empty column means no entry at all, which isn't the same as an entry holding an empty
    // string.
    if (!stored.isEmpty())
        GSettings().setValue(QStringLiteral("last_image"), stored);
    edit.lineEdit()->setText(text);
    edit.triggerDialog();
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests.first().kind, mode == 1 ? GFilePathDialogRequest::SaveFile
                                                : GFilePathDialogRequest::OpenFile);
    QCOMPARE(m_requests.first().startPath, start);
}

void TestOptionalWidgets::cancelChangesNothing()
{
    GFileNameEdit edit;
    Record record;
    edit.bindProperty(&record, "image", false);
    edit.lineEdit()->setText(QStringLiteral("/a/b.png"));
    // Counted after the text was set, so only writes caused by the dialog would change it.
    const int writes = record.imageWrites;
    QSignalSpy selected(&edit, &GFileNameEdit::fileSelected);
    edit.triggerDialog();
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("/a/b.png"));
    QCOMPARE(record.imageWrites, writes);
    QCOMPARE(selected.count(), 0);
    QVERIFY(!GSettings().contains(QStringLiteral("last_image")));

    m_answer = m_dir.filePath(QStringLiteral("c.png"));
    edit.triggerDialog();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(record.image().toString(), m_answer);
    // The property gets the full file path, but the settings remember only its folder.
    QCOMPARE(GSettings().value(QStringLiteral("last_image")).toString(), m_dir.path());
}

void TestOptionalWidgets::cleanPressedWritesEmptyPath()
{
    GFileNameEdit edit;
    Record record;
    // Set before binding, so the field has a path to load and then to clear.
    record.setImage(GFileName(QStringLiteral("/x.png")));
    edit.bindProperty(&record, "image", false);
    QCOMPARE(edit.lineEdit()->text(), QStringLiteral("/x.png"));
    edit.cleanPressed();
    QCOMPARE(edit.lineEdit()->text(), QString());
    QVERIFY(record.image().isEmpty());
}

void TestOptionalWidgets::fileNameIsAMetaType()
{
    // The lookup by name below finds only registered types, so this call must come first.
    GFileName::registerMetaType();
    QCOMPARE(QMetaType::fromName("GFileName"), QMetaType::fromType<GFileName>());
    QVariant text(QStringLiteral("/p.png"));
    // convert() changes the variant in place and reports failure, for instance when no conversion
    // from QString is known.
    QVERIFY(text.convert(QMetaType::fromType<GFileName>()));
    QCOMPARE(text.value<GFileName>().toString(), QStringLiteral("/p.png"));
}

void TestOptionalWidgets::pointEdit()
{
    GPointEditWidget edit;
    QList<QPointF> points;
    connect(&edit, &GPointEditWidget::pointChanged, this,
            [&points](const QPointF &p) { points << p; });
    edit.setPointF(QPointF(1.5, 2.25));
    // The coordinates are set one after the other and each reports, so listeners briefly see the
    // new x with the old y of 0.
    QCOMPARE(points, (QList<QPointF>{QPointF(1.5, 0), QPointF(1.5, 2.25)}));
    edit.setPointF(QPointF(1.5, 2.25));
    // Setting the same point again reports nothing.
    QCOMPARE(points.size(), 2);
    edit.yField()->setValue(-4.126);
    // The field rounds to two decimals, so -4.126 becomes -4.13, and x is kept.
    QCOMPARE(points.last(), QPointF(1.5, -4.13));
}

QTEST_MAIN(TestOptionalWidgets)
#include "tst_optionalwidgets.moc"
