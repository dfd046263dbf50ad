// The programs' application object: Qt's own texts (standard buttons, the edit menu of text
// boxes, the file dialog) come in Russian, like the programs' own, whatever the system's
// language (the tests run with LANG=C.UTF-8).

#include "ProgramApplication.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestProgramApplication : public QObject
{
    Q_OBJECT
private slots:
    void standardButtonsSpeakRussian_data();
    void standardButtonsSpeakRussian();
    void fileDialogSpeaksRussian();
};

void TestProgramApplication::standardButtonsSpeakRussian_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::addRow("Yes") << int(QMessageBox::Yes) << "Да";
    QTest::addRow("No") << int(QMessageBox::No) << "Нет";
    QTest::addRow("Cancel") << int(QMessageBox::Cancel) << "Отмена";
}

void TestProgramApplication::standardButtonsSpeakRussian()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto standard = QMessageBox::StandardButton(button);
    // A box as Qt makes it, not captioned by the programs' own prompts.
    QMessageBox box(QMessageBox::Question, "Велм", "Удалить?", standard);
    QCOMPARE(box.button(standard)->text().remove('&'), text);
    QDialogButtonBox buttons{QDialogButtonBox::StandardButtons(button)};
    QCOMPARE(buttons.button(QDialogButtonBox::StandardButton(button))->text().remove('&'), text);
}

void TestProgramApplication::fileDialogSpeaksRussian()
{
    QFileDialog dialog(nullptr, "Открыть", QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    QVERIFY2(!labels.contains("File &name:"), qPrintable(labels.join(" | ")));
    QVERIFY2(labels.contains("&Имя файла:"), qPrintable(labels.join(" | ")));
}

int main(int argc, char* argv[])
{
    TProgramApplication app(argc, argv);
    TestProgramApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestProgramApplication.moc"
