#pragma once

#include "core/model/SwimLane.h"
#include "core/services/Loggable.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <optional>

class BoardState;
class QAbstractButton;

// The title bar above one swim lane on the board: isolation mark, chevron,
// icon, name, the lane's count of incomplete tasks with a bar of its share
// of the board's open work, and a colour strip. The chevron and a
// double-click collapse or expand the lane; Ctrl-click isolates it or ends
// isolation. The counts refresh when the header appears and on the board's
// count notifications; the observers go with the header.
class SwimLaneHeaderView : public QWidget, public Loggable<SwimLaneHeaderView> {
    Q_OBJECT
public:
    SwimLaneHeaderView(const SwimLane& swimLane, double zoomLevel, BoardState& board, QWidget* parent = nullptr);

    // The row passes the lane and zoom again whenever they change.
    void setSwimLane(const SwimLane& swimLane, double zoomLevel);
    const SwimLane& swimLane() const { return m_swimLane; }
    double zoomLevel() const { return m_zoom; }

    int incompleteCount() const { return m_incompleteCount; }
    QString percentageString() const { return m_percentageString; }
    bool observersSetUp() const { return m_observersSetUp; }

    // The whole number in a "25%" text; 0 when unreadable.
    static int shareOf(const QString& percentageString);
    // The fill colour for a share; invalid means the secondary colour.
    static QColor shareColour(int share);
    static QString shareSentence(int share);
    static QString wipTooltip(int count, const QString& percentageString);
    // Fill width of the bar for a share at a zoom: never below 4 x zoom, never beyond the track.
    static double barFillWidth(int share, double zoom);

    QString accessibilityLabel() const;
    QString headerTooltip() const;
    // The tooltip at a point: the isolation mark's, the share's, or the header's.
    QString tooltipAt(const QPointF& pos) const;
    QRectF chevronRect() const { return m_chevronRect; }
    // The chevron as screen readers meet it: a button named "Collapse
    // swimlane X" or "Expand swimlane X" whose press toggles the lane.
    QAbstractButton* chevronButton() const { return m_chevron; }
    QRectF barRect() const { return m_barRect; }

    void updateWIPCounts();
    // Counts again once control returns to the event loop: the changes one
    // action makes are counted once.
    void scheduleWIPCounts();
    // Each tells the screen reader what it did.
    void toggleExpanded();
    // Expands or collapses the lane wherever the command comes from (its
    // header, a numbered lane key) and tells the screen reader.
    static void toggleExpanded(BoardState& board, const QUuid& laneId);
    void toggleIsolation();
    // The header's accessibility action that isolates the lane or ends the
    // isolation (as a Ctrl-click does).
    static QString isolationActionName();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What the paint's layout is made from: the lane's data, its counts, the
    // width, the zoom, the font, the colours and the pixel ratio. Everything
    // else a paint needs follows from the height alone.
    struct LayoutKey {
        int width = -1;
        double zoom = 0;
        QFont font;
        int dpi = 0;
        QColor primary, secondary, highlight;
        qreal dpr = 0;
        QString name;
        std::optional<QString> icon;
        std::optional<QString> colorHex;
        bool expanded = true;
        bool isolated = false;
        int count = 0;
        QString percentage;
        bool operator==(const LayoutKey&) const = default;
    };
    // The horizontal layout, the texts and the symbols of a paint: worked
    // out once and kept while its key stays the same, so moving or
    // stretching the header does not measure, elide or look up icons again.
    struct PaintLayout {
        LayoutKey key;
        QColor strip;
        std::optional<double> eyeX;
        QPixmap eye;
        double chevronX = 0;
        QPixmap chevron;
        std::optional<double> iconX;
        QPixmap icon;
        double nameX = 0, nameWidth = 0;
        QFont nameFont;
        QString shownName;
        double countX = 0, countWidth = 0;
        QFont countFont;
        QString countText;
        double barX = 0, fillWidth = 0;
        QColor fill;
    };
    LayoutKey layoutKey() const;
    const PaintLayout& paintLayout();

    void onAppearSetup();
    void refreshAccessibility();

    SwimLane m_swimLane;
    double m_zoom;
    QPointer<BoardState> m_board;
    int m_incompleteCount = 0;
    QString m_percentageString = QStringLiteral("0%");
    bool m_observersSetUp = false;
    bool m_countsQueued = false;
    QRectF m_chevronRect;
    QAbstractButton* m_chevron = nullptr;
    QRectF m_barRect;
    QRectF m_eyeRect;
    std::optional<PaintLayout> m_layout;
};
