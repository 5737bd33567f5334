#pragma once

#include <QList>
#include <QString>

// Which control a trapped dialog was opened from.
struct FocusTarget {
    enum class Kind { button, field, element, none };
    Kind kind = Kind::none;
    QString name;

    static FocusTarget button(const QString& name) { return {Kind::button, name}; }
    static FocusTarget field(const QString& name) { return {Kind::field, name}; }
    static FocusTarget element(const QString& name) { return {Kind::element, name}; }
    static FocusTarget none() { return {}; }

    friend bool operator==(const FocusTarget&, const FocusTarget&) = default;
};

// The record of trapped dialogs and the controls they were opened from,
// newest last. Main thread only.
class PreviousFocusStorage {
public:
    struct Entry {
        QString viewID;
        FocusTarget focusTarget;
    };

    static PreviousFocusStorage& shared();

    void saveFocus(const QString& viewID, const FocusTarget& target) { m_focusStack.append({viewID, target}); }
    // Removes the entries of one trap.
    void removeFocus(const QString& viewID);
    // The newest entry's target, or none.
    FocusTarget getCurrentFocusTarget() const {
        return m_focusStack.isEmpty() ? FocusTarget::none() : m_focusStack.last().focusTarget;
    }
    const QList<Entry>& focusStack() const { return m_focusStack; }
    void clear() { m_focusStack.clear(); }

private:
    QList<Entry> m_focusStack;
};
