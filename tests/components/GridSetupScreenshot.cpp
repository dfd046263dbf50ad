// Draws a directory window with the grid's setup toolbar open over it, a bold right-aligned
// column and a coloured one, and saves it as a PNG for people to look at:
//   QT_QPA_PLATFORM=offscreen build/tests/grid_setup_screenshot docs/screenshots/grid-setup.png

#include "GridSetupForm.h"
#include "GridTestData.h"
#include "NvDBGrid.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString target =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grid-setup.png");

    TMemData data;
    GridTestData::Fill(data);
    QWidget window;
    window.setWindowTitle("Справочник");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel("Телефонный справочник", &window));
    auto* grid = new TNvDBGrid(&window);
    layout->addWidget(grid, 1);
    grid->SetReadOnly(true);
    grid->Columns().Add("flag", "*", 11);
    grid->Columns().Add("title", "Должность", 140);
    grid->Columns().Add("name", "ФИО", 190);
    grid->Columns().Add("tel_in", "АТС", 41);
    grid->SetDataSource(&data);
    window.resize(560, 300);
    window.show();

    grid->SetSelectedIndex(3);
    grid->CornerMenu()->actions().at(0)->trigger();
    TNvGridSetupForm* form = grid->SetupForm();
    form->SBBoldClick();
    form->SBAlignRightClick();
    grid->SetSelectedIndex(2);
    grid->Columns()[2].SetFontColor(QColor(0, 0, 128));
    form->RefreshState();
    grid->setFocus();
    QApplication::processEvents();
    window.grab().save(target);
    return 0;
}
