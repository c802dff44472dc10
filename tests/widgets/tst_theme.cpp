/*
 * Checks the dark palette, the colours derived from the window colour, and the style sheets that
 * are rebuilt when the colour scheme switches. The early functions work without the application
 * set-up, so they install palettes themselves or call updateThemeColors() after a switch.
 * setupLight() then performs the one set-up, and from there on a scheme switch alone must refresh
 * the colours and call the providers again. The later functions build on each other: they share
 * the call counters and m_label, and each expects the scheme its predecessor left. Removing,
 * reordering or adding a switch there shifts the expected counts.
 */
#include "stylesheets.h"
#include "testsupporttheme.h"
#include "theme.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <algorithm>
#include <cmath>

// The theme state is process-wide and its set-up runs once, so the functions below run in
// declaration order: stateless checks first, then set-up and scheme switches.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void darkPaletteRoles();
    void darkPaletteHighlightedText_data();
    void darkPaletteHighlightedText();
    void installedDarkPaletteIsReadable_data();
    void installedDarkPaletteIsReadable();
    void themeColors_data();
    void themeColors();
    void providersFollowTheState();
    void registration_data();
    void registration();
    void setupLight();
    void rebuildOnSchemeChange();
    void noRebuildWithoutSchemeChange();
    void laterUnmatchedRegistrationKeepsEntry();
    void secondSetupDoesNothing();

private:
    // Running totals across functions, not reset between them. The application provider reaches 1
    // at set-up, 2 on the switch to dark, stays at 2 when only the window colour changes, then
    // reaches 3 on light and 4 on dark.
    int m_appSheetCalls = 0;
    // Starts at 1 when m_label is registered in rebuildOnSchemeChange() and from then on keeps
    // step with the application counter.
    int m_widgetSheetCalls = 0;
    // Created in rebuildOnSchemeChange(), used by the functions after it and deleted at the end of
    // the last one. It has no parent, so nothing else frees it.
    QPointer<QLabel> m_label;
};

void TestTheme::darkPaletteRoles()
{
    // Taken before darkPalette() runs, so that the last two checks can tell whether the call
    // changed the application's palette.
    const QPalette original = QApplication::palette();
    const QPalette p = darkPalette();
    QCOMPARE(p.color(QPalette::Active, QPalette::Window), QColor(50, 50, 50));
    QCOMPARE(p.color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(p.color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(p.color(QPalette::Disabled, QPalette::WindowText), QColor(127, 127, 127));
    // Without a group, color() reads the palette's current group, which is Active unless set
    // otherwise. That is why the disabled colours are asked for by group.
    QCOMPARE(p.color(QPalette::Base), QColor(20, 20, 20));
    QCOMPARE(p.color(QPalette::AlternateBase), QColor(60, 60, 60));
    QCOMPARE(p.color(QPalette::ToolTipBase), QColor(20, 20, 20));
    QCOMPARE(p.color(QPalette::ToolTipText), QColor(200, 200, 200));
    QCOMPARE(p.color(QPalette::Light), QColor(34, 34, 34));
    QCOMPARE(p.color(QPalette::Midlight), QColor(49, 49, 49));
    QCOMPARE(p.color(QPalette::Button), QColor(64, 64, 64));
    QCOMPARE(p.color(QPalette::Mid), QColor(89, 89, 89));
    QCOMPARE(p.color(QPalette::Dark), QColor(114, 114, 114));
    QCOMPARE(p.color(QPalette::Shadow), QColor(200, 200, 200));
    QCOMPARE(p.color(QPalette::Link), QColor(42, 130, 218));
    QCOMPARE(p.color(QPalette::Text), QColor(Qt::white));
    QCOMPARE(p.color(QPalette::Disabled, QPalette::Text), QColor(127, 127, 127));
    QCOMPARE(p.color(QPalette::ButtonText), QColor(Qt::white));
    QCOMPARE(p.color(QPalette::Disabled, QPalette::ButtonText), QColor(127, 127, 127));
    // The highlight keeps the current palette's colour.
    QCOMPARE(p.color(QPalette::Highlight), original.color(QPalette::Highlight));
    // Building the palette does not install it.
    QCOMPARE(QApplication::palette().color(QPalette::Window), original.color(QPalette::Window));
}

void TestTheme::darkPaletteHighlightedText_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("blue") << QColor(0, 120, 215) << QColor(Qt::white);
    QTest::newRow("yellow") << QColor(255, 200, 0) << QColor(Qt::black);
    // The two greys pin the switch-over between neighbouring values: 128 gets black text, 127 gets
    // white. A changed threshold or rounding shows up here first.
    QTest::newRow("mid grey") << QColor(128, 128, 128) << QColor(Qt::black);
    QTest::newRow("dark grey") << QColor(127, 127, 127) << QColor(Qt::white);
}

void TestTheme::darkPaletteHighlightedText()
{
    QFETCH(QColor, highlight);
    QFETCH(QColor, expected);
    const QPalette original = QApplication::palette();
    // darkPalette() takes no argument and reads the highlight from the application's palette, so
    // the colour under test has to be installed there before the call.
    QPalette withHighlight = original;
    withHighlight.setColor(QPalette::Highlight, highlight);
    QApplication::setPalette(withHighlight);
    const QColor text = darkPalette().color(QPalette::HighlightedText);
    // Restored before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave the test highlight installed for the functions that follow.
    QApplication::setPalette(original);
    QCOMPARE(text, expected);
}

namespace {

// Weighted sum of the linearised channels, from 0 for black to 1 for white. Green counts most, so
// equal steps in red, green and blue do not change the result equally. Alpha is not read.
double relativeLuminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter, since the lighter colour is put on top of the
// fraction. Equal colours give 1; white on black gives (1 + 0.05) / (0 + 0.05) = 21. White on the
// window grey of 50 comes to roughly 12.8.
double contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Builds one row for each pair in each colour group, 3 x 10 = 30 in all. The roles travel as int
// columns and are cast back in the test function.
void TestTheme::installedDarkPaletteIsReadable_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("background");
    QTest::addColumn<double>("minimum");
    const QList<QPair<QPalette::ColorRole, QPalette::ColorRole>> pairs = {
        {QPalette::WindowText, QPalette::Window},   {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},  {QPalette::ButtonText, QPalette::Button},
        {QPalette::PlaceholderText, QPalette::Base}, {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::Link, QPalette::Base},
        {QPalette::LinkVisited, QPalette::Base},    {QPalette::BrightText, QPalette::Button},
    };
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto &pair : pairs) {
            // Disabled text is meant to be faint, placeholders and bright text only need to show.
            double minimum = group == QPalette::Disabled ? 2.0 : 4.5;
            // These roles have the low limit in all three groups. The other pairs, LinkVisited
            // included, need 4.5 when active or inactive and 2.0 when disabled.
            if (pair.first == QPalette::PlaceholderText || pair.first == QPalette::BrightText
                || pair.first == QPalette::HighlightedText || pair.first == QPalette::Link)
                minimum = 2.0;
            // The group number is part of the row name because the same pair of roles occurs once
            // per group, and a failure must show which one it was.
            QTest::addRow("%d %s on %s", int(group), roles.valueToKey(pair.first),
                          roles.valueToKey(pair.second))
                << int(group) << int(pair.first) << int(pair.second) << minimum;
        }
    }
}

// Installing the palette resolves its unset roles against the platform's light palette, so the
// installed one is checked, not only the one returned.
void TestTheme::installedDarkPaletteIsReadable()
{
    QFETCH(int, group);
    QFETCH(int, text);
    QFETCH(int, background);
    QFETCH(double, minimum);
    const QPalette original = QApplication::palette();
    QApplication::setPalette(darkPalette());
    // Read back while the dark palette is in place. The old palette returns before any check can
    // leave the function, so one failing row does not affect the next.
    const QPalette installed = QApplication::palette();
    QApplication::setPalette(original);
    const auto g = QPalette::ColorGroup(group);
    const QColor fg = installed.color(g, QPalette::ColorRole(text));
    const QColor bg = installed.color(g, QPalette::ColorRole(background));
    QVERIFY2(contrast(fg, bg) >= minimum,
             qPrintable(QString("%1 on %2: contrast %3").arg(fg.name(), bg.name()).arg(contrast(fg, bg))));
    // Every text colour is the light one of the pair: nothing fell back to a light palette.
    if (text != QPalette::HighlightedText)
        QVERIFY(fg.lightness() > bg.lightness());
}

// Traced for the light row: 240 / 1.02 is about 235, or #ebebeb, and 240 / 1.5 = 160, or #a0a0a0.
// In the dark row the border goes from 50 to 125, #7d7d7d.
void TestTheme::themeColors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("border");
    // Light: darker by 102, 105, 115, 150. Dark: lighter, by the inverse factors.
    QTest::newRow("light") << false << QColor(240, 240, 240) << "#ebebeb" << "#e5e5e5" << "#d1d1d1"
                           << "#a0a0a0";
    QTest::newRow("dark") << true << QColor(50, 50, 50) << "#3e3e3e" << "#474747" << "#646464"
                          << "#7d7d7d";
}

void TestTheme::themeColors()
{
    QFETCH(bool, dark);
    QFETCH(QColor, window);
    SWITCH_SCHEME(dark, window);
    // Set-up has not run yet at this point, so the colours are recomputed by hand. Without this
    // call the checks would read the state of an earlier row.
    updateThemeColors();
    QCOMPARE(themeIsDark(), dark);
    QCOMPARE(themeWindowColor(), window);
    QTEST(themeHoverColor(), "hover");
    QTEST(themePanelColor(), "panel");
    QTEST(themeSeparatorColor(), "separator");
    QTEST(themeBorderColor(), "border");
}

// The sheet functions take no colours as arguments; they must pick up whatever updateThemeColors()
// stored last. Both schemes are checked in one function, so a sheet kept from the dark half would
// fail in the light half.
void TestTheme::providersFollowTheState()
{
    SWITCH_SCHEME(true);
    updateThemeColors();
    QCOMPARE(splitterStyleSheet(),
             QStringLiteral("QSplitter { width: 2px; height: 2px }QSplitter::handle { background: #7d7d7d; }"));
    QVERIFY(globalStyleSheet().startsWith(QStringLiteral(
        "QToolTip { color:palette(tooltip-text); background-color: palette(tooltip-base); "
        "border: 1px solid #7d7d7d; }")));
    QVERIFY(globalStyleSheet().contains(QStringLiteral("border-bottom: 1px solid #646464;")));
    QVERIFY(globalStyleSheet().endsWith(
        QStringLiteral("QWidget[border-top=true] { border-top: 1px solid #7d7d7d; }")));
    QCOMPARE(statusBarStyleSheet(),
             QStringLiteral("QStatusBar::item { border: 0px }QStatusBar { border-top: 1px solid "
                            "#7d7d7d; background: #474747; }"));
    // Level 2 shares its colour with the error line edit: #993d3d in dark, and #f2dede, the entry
    // at index 2 of helpBoxColors(), in light.
    QCOMPARE(helpBoxStyleSheet(2),
             QStringLiteral("GHelpBox { background: #993d3d; border-top: 1px solid #7d7d7d }"));
    QCOMPARE(errorLineEditStyleSheet(), QStringLiteral("QLineEdit { background-color: #993d3d; }"));
    QVERIFY(toolBarButtonsStyleSheet().contains(
        QStringLiteral("QToolButton:checked { background-color: rgba(255, 255, 255, 0.11); "
                       "border-color: rgba(255, 255, 255, 0.16); }")));
    QCOMPARE(linkColor(), QStringLiteral("#98c3ff"));

    SWITCH_SCHEME(false);
    updateThemeColors();
    QCOMPARE(helpBoxColors(), QStringList({"#daedf6", "#fcf8e4", "#f2dede"}));
    QCOMPARE(errorLineEditStyleSheet(), QStringLiteral("QLineEdit { background-color: #f2dede; }"));
    QVERIFY(toolBarButtonsStyleSheet().contains(
        QStringLiteral("QToolButton:hover { background-color: rgba(0, 0, 0, 0.04); }")));
    QCOMPARE(linkColor(), QStringLiteral("#094fd1"));
    QCOMPARE(flatHoverButtonStyleSheet(),
             QStringLiteral("QPushButton:hover, QToolButton:hover { background:palette(light) }")
                 + flatButtonStyleSheet());
}

// Decides which sheets are kept for rebuilding. A lower-case hex colour in the text is enough;
// palette references, rgba() values, the upper-case #FFF and an empty sheet are not, unless force
// is set. A new sheet that writes its colour in one of those forms needs force to follow the
// scheme.
void TestTheme::registration_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("registered");
    QTest::newRow("palette only") << "QAbstractScrollArea { border: none }" << false << false;
    QTest::newRow("palette only, forced") << "QAbstractScrollArea { border: none }" << true << true;
    QTest::newRow("hex colour") << "GHelpBox { background: #3d7999 }" << false << true;
    QTest::newRow("upper-case hex") << "QLabel { color: #FFF }" << false << false;
    QTest::newRow("rgba") << "QLabel { color: rgba(0, 0, 0, 0.5) }" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestTheme::registration()
{
    QFETCH(QString, sheet);
    QFETCH(bool, force);
    QFETCH(bool, registered);
    QLabel label;
    setDynamicStyleSheet(&label, [sheet] { return sheet; }, force);
    // The sheet is applied whether or not an entry is kept. Clearing empties it in both cases, and
    // its return value tells whether there was an entry, so a second call gives false.
    QCOMPARE(label.styleSheet(), sheet);
    QCOMPARE(clearDynamicStyleSheet(&label), registered);
    QCOMPARE(label.styleSheet(), QString());
    QCOMPARE(clearDynamicStyleSheet(&label), false);
}

void TestTheme::setupLight()
{
    SWITCH_SCHEME(false);
    // This provider stays in use for the rest of the run. It captures the test object, which lives
    // until all functions are done.
    setupApplicationStyle(qApp, [this] {
        ++m_appSheetCalls;
        return globalStyleSheet();
    });
    QCOMPARE(m_appSheetCalls, 1);
    QCOMPARE(QApplication::palette().color(QPalette::ToolTipBase),
             QApplication::palette().color(QPalette::Base));
    QVERIFY(!themeIsDark());
    QCOMPARE(themeBorderColor(), QStringLiteral("#a0a0a0"));
    QCOMPARE(qApp->styleSheet(), globalStyleSheet());
}

void TestTheme::rebuildOnSchemeChange()
{
    m_label = new QLabel;
    setDynamicStyleSheet(m_label, [this] {
        ++m_widgetSheetCalls;
        // The splitter sheet contains the border colour in hex, so the label is registered without
        // force and its text visibly changes with the scheme.
        return splitterStyleSheet();
    });
    QCOMPARE(m_widgetSheetCalls, 1);

    // A registered widget that dies before the switch must never be touched.
    int deadCalls = 0;
    {
        QLabel doomed;
        // The hex colour gets this label registered as well. Its one call happens during
        // registration, and the count must still be 1 after the switch, when the label is gone.
        setDynamicStyleSheet(&doomed, [&deadCalls] {
            ++deadCalls;
            return QStringLiteral("QLabel { color: #123456 }");
        });
    }
    QCOMPARE(deadCalls, 1);

    SWITCH_SCHEME(true);
    QVERIFY(themeIsDark());
    QCOMPARE(themeWindowColor(), QColor(50, 50, 50));
    QCOMPARE(themeBorderColor(), QStringLiteral("#7d7d7d"));
    QCOMPARE(m_appSheetCalls, 2);
    QCOMPARE(m_widgetSheetCalls, 2);
    QCOMPARE(deadCalls, 1);
    QVERIFY(m_label->styleSheet().contains(QLatin1String("#7d7d7d")));
    QVERIFY(qApp->styleSheet().contains(QLatin1String("#7d7d7d")));
    // The palette the platform gave stays; only colours and sheets are rebuilt.
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(50, 50, 50));
    QVERIFY(QApplication::palette().color(QPalette::Base) != QColor(20, 20, 20));
}

void TestTheme::noRebuildWithoutSchemeChange()
{
    const QString sheetBefore = m_label->styleSheet();
    // Dark stays dark and only the window colour moves from 50 to 70. That is no scheme change, so
    // neither provider runs and the stored colours remain those derived from 50.
    SWITCH_SCHEME(true, QColor(70, 70, 70));
    QCOMPARE(m_appSheetCalls, 2);
    QCOMPARE(m_widgetSheetCalls, 2);
    QCOMPARE(themeWindowColor(), QColor(50, 50, 50));
    QCOMPARE(themeBorderColor(), QStringLiteral("#7d7d7d"));
    QCOMPARE(m_label->styleSheet(), sheetBefore);
}

void TestTheme::laterUnmatchedRegistrationKeepsEntry()
{
    int laterCalls = 0;
    // This sheet has no hex colour and is not forced, so it is applied once but makes no entry of
    // its own. The entry made earlier for the same widget survives and replaces this sheet at the
    // next switch. The lambda refers to a local variable, so it must not be called after this
    // function returns.
    setDynamicStyleSheet(m_label, [&laterCalls] {
        ++laterCalls;
        return QStringLiteral("QLabel { border: none }");
    });
    QCOMPARE(laterCalls, 1);
    SWITCH_SCHEME(false);
    // Still the first provider: the light border of the current window colour.
    QCOMPARE(laterCalls, 1);
    QCOMPARE(m_widgetSheetCalls, 3);
    QCOMPARE(m_appSheetCalls, 3);
    QVERIFY(!themeIsDark());
    QCOMPARE(m_label->styleSheet(), splitterStyleSheet());
    QCOMPARE(themeBorderColor(), QStringLiteral("#a0a0a0"));
}

void TestTheme::secondSetupDoesNothing()
{
    const QString sheet = qApp->styleSheet();
    int otherCalls = 0;
    // Must return without calling or storing the new provider, which also refers to a local
    // variable. The application sheet stays as it was.
    setupApplicationStyle(qApp, [&otherCalls] {
        ++otherCalls;
        return QStringLiteral("QLabel { color: #010101 }");
    });
    QCOMPARE(otherCalls, 0);
    QCOMPARE(qApp->styleSheet(), sheet);
    // The scheme was light after the previous function, so this is a real change and each counter
    // goes up by exactly one, from 3 to 4.
    SWITCH_SCHEME(true);
    // The first provider is still the one used, and there is one connection only.
    QCOMPARE(otherCalls, 0);
    QCOMPARE(m_appSheetCalls, 4);
    QCOMPARE(m_widgetSheetCalls, 4);
    delete m_label;
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
