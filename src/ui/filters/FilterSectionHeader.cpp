/*
 * Builds the title row of a filter section and passes presses of its button on as clearClicked,
 * leaving the clearing to whoever is connected. The button starts hidden and is shown or hidden
 * through setClearVisible. The icon is a pixmap drawn in the palette's text colour, so it is
 * painted again whenever the palette changes.
 */
#include "ui/filters/FilterSectionHeader.h"

#include "platform/IconMap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

FilterSectionHeader::FilterSectionHeader(const QString& symbol, const QString& title, const QString& sectionLabel,
                                         const QString& clearLabel, const QString& clearHint, QWidget* parent)
    : QWidget(parent), m_symbol(symbol) {
    setAccessibleName(sectionLabel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(16, 16);
    row->addWidget(m_icon);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    QFont bold = m_title->font();
    bold.setWeight(QFont::DemiBold);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    m_title->setFont(bold);
    m_title->setAccessibleName(title);
    row->addWidget(m_title);
    row->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("sectionClearButton"));
    m_clear->setAccessibleName(clearLabel);
    m_clear->setAccessibleDescription(clearHint);
    QFont small = m_clear->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_clear->setFont(small);
    // Inside a dialog an auto-default button can be triggered by Enter pressed elsewhere; turning
    // this off keeps Enter from clearing filters by accident.
    m_clear->setAutoDefault(false);
    m_clear->hide();
    row->addWidget(m_clear);
    connect(m_clear, &QPushButton::clicked, this, &FilterSectionHeader::clearClicked);
    paintIcon();
}

void FilterSectionHeader::setClearVisible(bool visible) {
    // Keep focus in the section when the button that held it goes away.
    if (!visible && m_clear->hasFocus()) focusNextChild();
    m_clear->setVisible(visible);
}

void FilterSectionHeader::changeEvent(QEvent* event) {
    // A palette event can arrive before the constructor has made the icon label, hence the null
    // check.
    if (event->type() == QEvent::PaletteChange && m_icon) paintIcon();
    QWidget::changeEvent(event);
}

// The colour is fixed in the pixmap, so a new one is needed for each palette; the device pixel
// ratio keeps it sharp on dense screens.
void FilterSectionHeader::paintIcon() {
    m_icon->setPixmap(IconMap::shared().pixmap(m_symbol, QSize(16, 16), palette().color(QPalette::WindowText),
                                               devicePixelRatioF()));
}
