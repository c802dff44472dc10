#include "updatefeed.h"
#include "updaterdialog.h"
#include "widgetbenchmarkmain.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBrowser>

namespace {

const int capBytes = 64 * 1024;

QString fill(const QString &piece)
{
    return piece.repeated(qMax<qsizetype>(1, capBytes / piece.size()));
}

// Release notes a server may send, each up to the cap: what users see must appear at once.
QString notes(int kind)
{
    switch (kind) {
    case 0: // tables whose closing tags hide in comments, as in the report of the freeze
        return QString("<table border=1><tr><td>x<!-- </table> -->").repeated(20);
    case 1:
        return fill("<table border=1><tr><td>x<!-- </table> -->");
    case 2:
        return fill("<ul><li>x");
    case 3:
        return fill("<div>x");
    case 4:
        return QString("<table><tr><td>").repeated(8) + fill("word ");
    case 5:
        return fill("<table border=1><tr><td>a</td><td>b</td></tr></table>");
    case 6:
        return "<h1>2.3.0</h1>" + fill("<p>Tracing is <b>faster</b>, and publishing keeps the order of bodies.</p>");
    case 7:
        return QString(capBytes, 'x');
    default:
        return fill("Faster tracing, fewer clicks. ");
    }
}

const char *const kindNames[] = {"comments hide closing tags, 1.2 KB", "comments hide closing tags", "nested lists",
                                 "nested divs", "8 levels of tables around text", "many small tables",
                                 "long notes, few levels", "one run without a break", "plain text"};

void BM_ShowReleaseNotes(benchmark::State &state)
{
    const QString text = notes(int(state.range(0)));
    state.SetLabel(kindNames[state.range(0)]);
    UpdateFeed feed;
    UpdaterDialog dialog(feed);
    dialog.show();
    auto *browser = dialog.findChild<QTextBrowser *>("textBrowser");
    for (auto _ : state) {
        dialog.setReleaseNotes(text, true);
        // Laying out is what takes the time; the browser does it before the first paint.
        benchmark::DoNotOptimize(browser->document()->documentLayout()->documentSize());
        state.PauseTiming();
        browser->clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ShowReleaseNotes)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

OSTREL_WIDGET_BENCHMARK_MAIN()
