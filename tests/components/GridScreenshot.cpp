// Draws a directory grid with footers, an icon column and the search line open, and saves it
// as a PNG for people to look at:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/tests/grid_screenshot docs/screenshots/grid.png

#include "GridTestData.h"
#include "NvDBGrid.h"
#include "VclColors.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

namespace {
// Half-pixel offsets put the one-pixel outline on pixel centres: the 8-wide circle plus its pen
// fills exactly the 9 by 9 pixmap. A QPixmap needs the QApplication to exist first.
QPixmap Mark(const QColor& color)
{
    QPixmap pixmap(9, 9);
    // A new pixmap holds undefined pixels, so the corners around the circle need clearing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker());
    painter.drawEllipse(QRectF(0.5, 0.5, 8, 8));
    return pixmap;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grid.png");

    TMemData data;
    // The six standard people plus these two make eight rows; the footer's " 8/8" is fixed text
    // and has to follow any change here.
    auto people = GridTestData::People();
    people.append({7, "Кузнецова Мария Александровна", "Заместитель начальника управления", "412", {}});
    people.append({8, "Николаев", "Программист", "413", {}});
    GridTestData::Fill(data, people);

    TNvDBGrid grid;
    grid.setWindowTitle("TNvDBGrid");
    grid.SetReadOnly(true);
    grid.SetOptions(grid.Options() | TNvDBGrid::dgRowSelect);
    grid.SetTitleButtons(true);
    grid.Columns().Add("flag", "*", 11);
    grid.Columns().Add("title", "Должность", 140);
    grid.Columns().Add("name", "ФИО", 190);
    grid.Columns().Add("tel_in", "АТС", 41).SetAlignment(Qt::AlignRight);
    grid.Columns()[2].Title().SetColor(VclColors::MoneyGreen());
    grid.SetImageList({Mark(QColor(200, 200, 200)), Mark(QColor(0, 170, 0))});
    // Column 1 of the data is "flag", which holds "+" for odd ids: those rows get picture 1, the
    // green mark, and the others picture 0.
    grid.OnGetIconIndex = [&](const TColumn& column, int row, int& index) {
        if (column.FieldName() == "flag")
            index = data.ValueAt(row, 1).toString() == "+" ? 1 : 0;
    };
    // Upper-casing first lets both "Начальник отдела" and "Заместитель начальника управления"
    // match; highlighted cells keep their own background.
    grid.OnGetCellParams = [&](TCellParams& p) {
        if (data.ValueAt(p.Row, 2).toString().toUpper().contains("НАЧАЛЬНИК") && !p.Highlight)
            p.Background = grid.palette().color(QPalette::Button);
    };
    grid.IncSearch().SetEditColor(VclColors::MoneyGreen());
    TNvSFooter& footer = grid.Footers().Add();
    footer.SetCaption(" 8/8");
    footer.SetAlignment(Qt::AlignLeft);
    grid.Footers().Add().SetCaption("Упорядочено по: ФИО");
    grid.SetDataSource(&data);
    grid.resize(420, 250);
    grid.show();

    // The search needs a shown, active grid, so it waits for the event loop. The inner delay lets
    // the typed "Иван" take effect before the picture is taken and the loop ended.
    QTimer::singleShot(300, [&] {
        grid.activateWindow();
        grid.setFocus();
        grid.SetSelectedIndex(2);
        grid.OpenSearch(2, QStringLiteral("И"));
        grid.SearchEditor()->insert(QStringLiteral("ван"));
        QTimer::singleShot(300, [&] {
            grid.grab().save(target);
            app.quit();
        });
    });
    return app.exec();
}
