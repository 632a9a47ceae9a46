// The main window on screens of 96, 120, 144 and 192 dots per inch: the
// window keeps its stored place and outer size, the controls scale by the
// height of "0" in the window's font, the fonts follow the resolution.
//
// Usage: resolution_test DPI [Qt Test options]
#include "Application.h"
#include "OffscreenScreen.h"
#include "QtAccess.h"
#include "ShownForm1.h"
#include "Unit1.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

int dpi = 96;

struct Expected {
    int textHeight; // measured height of "0" in the window's font
    int formFont, buttonFont, fieldFont, headlineFont; // pixel sizes
    QRect panel1, eingabe1, bitBtnNeu, bitBtnRechne;
    QPoint label4;
    QSize occupied;
};

// Lengths as stored times textHeight / 13, rounded; pixel heights as
// stored times dpi / 96, rounded. The occupied area is the far edge of the
// scaled rectangles, so at 144 dpi 788 + 51 and not 545 scaled.
// clang-format off
const std::map<int, Expected> expected = {
    // dpi  "0"  fonts: form, button, field, headline
    //      Panel1, Eingabe1, BitBtnNeu, BitBtnRechne, Label4, occupied area
    {96,  {13, 11, 13, 16, 24,
           {200, 48, 633, 81}, {208, 208, 153, 28}, {696, 328, 113, 41}, {624, 512, 169, 33},
           {112, 428}, {833, 545}}},
    {120, {16, 14, 16, 20, 30,
           {246, 59, 779, 100}, {256, 256, 188, 34}, {857, 404, 139, 50}, {768, 630, 208, 41},
           {138, 527}, {1025, 671}}},
    {144, {20, 17, 20, 24, 36,
           {308, 74, 974, 125}, {320, 320, 235, 43}, {1071, 505, 174, 63}, {960, 788, 260, 51},
           {172, 658}, {1282, 839}}},
    {192, {25, 22, 26, 32, 48,
           {385, 92, 1217, 156}, {400, 400, 294, 54}, {1338, 631, 217, 79}, {1200, 985, 325, 63},
           {215, 823}, {1602, 1048}}},
};
// clang-format on

} // namespace

class ResolutionTest : public QObject {
    Q_OBJECT

    std::optional<ShownForm1> shown;
    TForm1* form = nullptr;
    const Expected& want = expected.at(dpi);

    QWidget* window() const { return WindowOf(form); }

  private slots:
    void init()
    {
        shown.emplace();
        form = shown->Form();
        QVERIFY(shown->Active());
    }

    void cleanup()
    {
        shown.reset();
        form = nullptr;
    }

    void theToolkitScalesNothingItself()
    {
        QCOMPARE(qRound(window()->screen()->logicalDotsPerInchY()), dpi);
        QCOMPARE(window()->devicePixelRatioF(), 1.0);
    }

    void theWindowKeepsItsStoredPlaceAndSize()
    {
        QCOMPARE(window()->frameGeometry(), QRect(444, 225, 964, 656));
    }

    void theScaleIsTheMeasuredHeightOfZero()
    {
        QCOMPARE(form->DesignedTextHeight(), 13);
        QCOMPARE(form->MeasuredTextHeight(), want.textHeight);
        QCOMPARE(QFontMetrics(window()->font()).height(), want.textHeight);
    }

    void controlsScaleAndFontsFollowTheResolution()
    {
        QCOMPARE(window()->font().pixelSize(), want.formFont);
        const struct {
            const TControl* control;
            QRect geometry;
            int pixelSize;
        } rows[] = {
            {form->Panel1, want.panel1, want.headlineFont},
            {form->Eingabe1, want.eingabe1, want.fieldFont},
            {form->BitBtnNeu, want.bitBtnNeu, want.formFont},
            {form->BitBtnRechne, want.bitBtnRechne, want.fieldFont},
            {form->BitBtnZylinder, QRect(), want.buttonFont},
        };
        for (const auto& row : rows) {
            QWidget* widget = WidgetOf(row.control);
            if (!row.geometry.isNull())
                QCOMPARE(widget->geometry(), row.geometry);
            QCOMPARE(widget->font().pixelSize(), row.pixelSize);
        }
    }

    void labelsMeasureTheirCaptionInTheScaledFont()
    {
        QWidget* label = WidgetOf(form->Label4);
        QCOMPARE(label->pos(), want.label4);
        QCOMPARE(label->font().pixelSize(), want.fieldFont);
        const QFontMetrics metrics(label->font());
        QCOMPARE(label->size(),
                 QSize(metrics.horizontalAdvance(QStringLiteral("Oberfläche")), metrics.height()));
    }

    void scrollBarsShowWhenTheScaledControlsDoNotFit()
    {
        auto* area = window()->findChild<QScrollArea*>();
        QVERIFY(area);
        QCOMPARE(area->widget()->minimumSize(), want.occupied);
        const bool larger = dpi != 96;
        QTRY_COMPARE(area->horizontalScrollBar()->isVisible(), larger);
        QCOMPARE(area->verticalScrollBar()->isVisible(), larger);
        if (!larger)
            return;
        // Scrolled to the far corner, the last control is in view whole.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QRect shown = area->viewport()->rect();
        const QWidget* close = WidgetOf(form->BitBtnRechne);
        QVERIFY(shown.contains(QRect(close->mapTo(area->viewport(), QPoint(0, 0)), close->size())));
    }

    void aControlReachedByTabIsScrolledIntoView()
    {
        auto* area = window()->findChild<QScrollArea*>();
        QWidget* target = WidgetOf(form->AusgabeVolumen);
        // From "Würfel", the eighth tab stop.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        const QRect where(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
        QVERIFY2(
            area->viewport()->rect().contains(where),
            qPrintable(QStringLiteral("AusgabeVolumen at %1,%2").arg(where.x()).arg(where.y())));
    }
};

int main(int argc, char** argv)
{
    if (argc < 2 || !expected.count(std::atoi(argv[1]))) {
        std::fprintf(stderr, "usage: resolution_test 96|120|144|192 [Qt Test options]\n");
        return 2;
    }
    dpi = std::atoi(argv[1]);
    UseOffscreenScreen(1600, 1000, dpi);
    // What the program does by default, whatever the developer's shell says.
    qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
    argv[1] = argv[0];
    --argc;
    ++argv;
    TApplication application(argc, argv);
    ResolutionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_resolution.moc"
