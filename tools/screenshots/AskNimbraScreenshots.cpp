// Renders answered exchanges of the assistant panel offscreen, light and dark, to PNG files:
// asknimbra_screenshots OUTPUT_DIR
#include "asknimbra/AskNimbraStyle.h"
#include "asknimbra/ExchangeView.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <cstdio>

using namespace pelorin;

namespace {

// setColor without a colour group sets the active, inactive and disabled groups alike, so disabled
// text gets the same colour as enabled text here.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(58, 58, 62));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// One exchange to draw. The name becomes part of the file names: "answer" gives
// asknimbra-answer.png and asknimbra-answer-dark.png, so two scenes with one name would overwrite
// each other.
struct Scene
{
    QString name;
    QString question;
    QString answer;
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin. It replaces
    // a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Read after the style is set, as it is that style's own palette, and kept for the light pass.
    const QPalette light = QApplication::style()->standardPalette();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    // A folder that cannot be made shows up below as failed saves, and so as exit code 1.
    QDir().mkpath(out);

    // Between them the answers hold headings, emphasis, code, links, both kinds of list and tables
    // with right-aligned columns. The second also starts its list and its table with no blank line
    // before them.
    const QList<Scene> scenes{
        {QStringLiteral("answer"), QStringLiteral("Which project grew fastest this month?"),
         QStringLiteral("## Your portfolio\n"
                        "You asked: *Which project grew fastest this month?*\n\n"
                        "| Project | Visitors online |\n|---|---:|\n| Acme Labs | 38 |\n| my-shop | 12 |\n"
                        "| Northwind Coffee | 5 |\n| Harbor Dental | 2 |\n\n"
                        "- Traffic is **steady** across the board.\n"
                        "- Open the [board](https://example.com/board) for details.")},
        {QStringLiteral("answer-long"), QStringLiteral("What should I look at today?"),
         QStringLiteral("# Today\n"
                        "Sign-ups are **up 18%** against last week, led by organic search; the `pricing` page "
                        "converts best, and [the board](https://example.com) has the details.\n"
                        "1. Approve the two drafts waiting in *Acme Labs*, both scheduled for tomorrow morning "
                        "and both checked by the editor\n"
                        "2. Answer the note on my-shop\n"
                        "## Sources\n"
                        "| Source | Visits | Change | Top page |\n|---|---:|---:|---|\n"
                        "| Search | 1,204 | **+4%** | /pricing |\n| Direct | 806 | -2% | / |\n"
                        "| Newsletter | 91 | +31% | /blog/launch-week |")},
    };

    int written = 0;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        for (const Scene& scene : scenes) {
            // The conversation list: the panel's width with 16 points of padding.
            QWidget list;
            list.setFixedWidth(AskNimbraStyle::panelWidth);
            auto* layout = new QVBoxLayout(&list);
            layout->setContentsMargins(16, 16, 16, 16);
            AskNimbraSession::Exchange exchange{QStringLiteral("E1"), scene.question,
                                                AskNimbraSession::Exchange::Answered{scene.answer}, std::nullopt};
            // The parent owns the view, and the list is a local, so each picture starts from new
            // widgets built under the current palette.
            layout->addWidget(new ExchangeView(exchange, &list));
            list.show();
            // Handling one event can post another, such as a new layout request; several rounds
            // let these settle before the size is taken.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::processEvents();
            }
            // The width is fixed, so this fits the height to the answer.
            list.adjustSize();
            QCoreApplication::processEvents();
            const QString path = out + QStringLiteral("/asknimbra-") + scene.name +
                                 (dark ? QStringLiteral("-dark") : QString()) + QStringLiteral(".png");
            // A failed save is not counted and the loop goes on, so the other pictures are still
            // written.
            if (list.grab().save(path)) {
                ++written;
                std::printf("%s\n", qPrintable(path));
            }
        }
    }
    // Two palettes times two scenes make 4 pictures; with 3 written the run returns 1.
    return written == 2 * scenes.size() ? 0 : 1;
}
