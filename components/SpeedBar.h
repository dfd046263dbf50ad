#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QIcon;
class QToolButton;

// A toolbar panel of flat speed buttons arranged in named sections, framed with a line at its
// top and bottom and a lowered bevel inside. The user may hide and show the buttons through
// its arrangement dialog (Customize).
class TSpeedBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 61;
    static constexpr int BtnWidth = 23;
    static constexpr int BtnHeight = 22;
    static constexpr int BtnOffsetHorz = 3;
    static constexpr int BtnOffsetVert = 8;

    struct Section
    {
        QString Caption;
        QList<QToolButton*> Buttons;
    };

    explicit TSpeedBar(QWidget* parent = nullptr);

    // A flat button of the bar's size with a 16 x 16 glyph. The hint is "short|long": the
    // short part is the tool tip, the long part (the whole hint when it has no bar) the
    // status tip. The button is listed in section for the arrangement dialog when listed.
    QToolButton* AddButton(const QString& section, const QString& name, const QString& caption,
                           const QString& hint, const QIcon& glyph, bool listed = true);
    const QList<Section>& Sections() const { return m_sections; }

    // The arrangement dialog: which buttons of each section the bar shows.
    void Customize();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Section> m_sections;
};
