#pragma once

#include <QDialog>

class QListWidget;
class TSpeedBar;

// The arrangement dialog of a TSpeedBar: the sections on the left, the buttons of the chosen
// section on the right; a ticked button is shown on the bar. Changes act at once.
class TSpeedBarSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TSpeedBarSetup(TSpeedBar* bar);

    QListWidget* ListSections() const { return m_listSections; }
    QListWidget* ListButtons() const { return m_listButtons; }

private:
    void ListSectionsChange(int row);
    void ListButtonsChange(class QListWidgetItem* item);

    TSpeedBar* m_bar;
    QListWidget* m_listSections;
    QListWidget* m_listButtons;
    bool m_filling = false;
};
