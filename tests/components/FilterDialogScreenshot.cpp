// Draws the filter dialog over a small directory, three lines filled in as a user would, and
// saves it as a PNG for people to look at:
//   QT_QPA_PLATFORM=offscreen build/tests/filter_dialog_screenshot docs/screenshots/filter-dialog.png

#include "FormFltr.h"
#include "GridTestData.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString target =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("filter-dialog.png");

    TMemData data;
    GridTestData::Fill(data);
    data.SetFilter(" name >= 'Иванов'  and  title <> 'Водитель'  or  tel_in < '200' ");
    TFormFltr form;
    form.SetDataSet(&data);
    form.BtnAddClick();
    form.show();
    app.processEvents();
    form.grab().save(target);
    return 0;
}
