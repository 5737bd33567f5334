#pragma once

#include <QLabel>
#include <QPointer>

// The small "Saving..." badge in the top-right corner of the widget it is
// laid over, shown while card positions are being written.
class SavingBadge : public QLabel {
    Q_OBJECT
public:
    explicit SavingBadge(QWidget* host);

    bool isSaving() const { return m_saving; }

public slots:
    // Shows or hides the badge at once (no animation).
    void setSaving(bool saving);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_host;
    bool m_saving = false;
};
