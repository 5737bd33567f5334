#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

class BoardState;
class FilterManager;
class FilterSectionHeader;
class FilterToggleRow;

// The task-source section of the filter sidebar: OmniFocus, Reminders and
// plain text with the number of open tasks from each, switched on and off in
// the board's source filter.
class SourceFilterView : public QWidget {
    Q_OBJECT
public:
    struct Source {
        QString id;
        QString name;
        QColor color;
        QString systemImage;
    };
    static QList<Source> availableSources();

    SourceFilterView(BoardState& board, FilterManager& filters, QWidget* parent = nullptr);

    // Open tasks of the board from that source (by the filter's own rule),
    // whatever the other filters hide.
    int taskCount(const QString& sourceID) const;
    FilterToggleRow* row(const QString& sourceID) const { return m_rows.value(sourceID); }
    FilterSectionHeader* header() const { return m_header; }
    QWidget* list() const { return m_list; }

    void refresh();

private:
    void toggleSource(const QString& sourceID);
    void clearAllFilters();

    BoardState& m_board;
    FilterManager& m_filters;
    FilterSectionHeader* m_header;
    QWidget* m_list;
    QHash<QString, FilterToggleRow*> m_rows;
};
