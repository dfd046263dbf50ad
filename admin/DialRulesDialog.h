#pragma once

#include "DialRules.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAppData;

// "Правила набора": the shared dialling rules (TDialRules), from the options dialogs of the
// client's "Администратор" page and of velmadm. A number typed into "Проверка" shows at once
// what the exchange would dial for it under the rules on the screen.
class TDialRulesDialog : public QDialog
{
    Q_OBJECT
public:
    // Reads the rules from the options.
    TDialRulesDialog(TAppData& appData, QWidget* parent = nullptr);

    // The rules as the fields give them.
    TDialRules Rules() const;
    // Writes the rules and closes; an error keeps the dialog open and is shown.
    void BtnOkClick();

    QLineEdit* EditPrefix() const { return m_prefix; }
    QLineEdit* EditCountry() const { return m_country; }
    QLineEdit* EditTrunk() const { return m_trunk; }
    QLineEdit* EditInternational() const { return m_international; }
    QLineEdit* EditCity() const { return m_city; }
    QCheckBox* CBoxLocalShort() const { return m_localShort; }
    QLineEdit* EditSeparators() const { return m_separators; }
    QLineEdit* EditSample() const { return m_sample; }
    QLabel* LSample() const { return m_lSample; }
    QPushButton* BtnOk() const { return m_btnOk; }

private:
    void ShowSample();

    TAppData& m_appData;
    QLineEdit* m_prefix;
    QLineEdit* m_country;
    QLineEdit* m_trunk;
    QLineEdit* m_international;
    QLineEdit* m_city;
    QCheckBox* m_localShort;
    QLineEdit* m_separators;
    QLineEdit* m_sample;
    QLabel* m_lSample;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
};
