#pragma once

#include <QColor>
#include <QComboBox>

// A list of colour swatches without names: the sixteen standard colours, and one more entry
// for a colour set from outside that is none of them.
class TColorComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TColorComboBox(QWidget* parent = nullptr);

    QColor ColorValue() const;
    // Selects color (by its RGB value), adding it as the extra entry when it is not listed.
    void SetColorValue(const QColor& color);

signals:
    // The user picked another colour.
    void Change(const QColor& color);

private:
    void AddColor(const QColor& color);
    int m_standard = 0;
};
