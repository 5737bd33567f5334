#pragma once

#include <QWidget>

// A small rounded box on the palette's alternate base colour, outlined in
// the separator colour: the tooltip and detail box of the charts.
class InfoBox : public QWidget {
    Q_OBJECT
public:
    explicit InfoBox(bool outlined, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_outlined;
};
