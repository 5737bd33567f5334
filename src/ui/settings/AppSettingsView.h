#pragma once

#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class BoardState;
class SettingsView;
struct Notification;

// The root of the settings window over the main window's board. It keeps the
// two windows in step: a change of the board's columns or lanes is posted as
// "ColumnsUpdated"/"SwimlanesUpdated" then "BoardStateChanged", each marked
// "fromSettings"; an unmarked post of those names from elsewhere asks the
// board to refresh, and marked ones (its own) are ignored, so the exchange
// settles.
class AppSettingsView : public QWidget, public Loggable<AppSettingsView> {
    Q_OBJECT
public:
    explicit AppSettingsView(BoardState& board, QWidget* parent = nullptr);

    SettingsView* settingsView() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void columnsMayHaveChanged();
    void swimLanesMayHaveChanged();
    void handle(const Notification& notification, const QString& ignoredText, const QString& refreshText);
    QString described(const QString& text) const;
    static void log(const QString& message);

    QPointer<BoardState> m_board;
    SettingsView* m_view;
    QList<Column> m_lastColumns;
    QList<SwimLane> m_lastSwimLanes;
};
