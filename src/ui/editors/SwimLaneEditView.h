#pragma once

#include "core/model/SwimLane.h"
#include "ui/editors/EditorForm.h"
#include "ui/editors/IconPickerView.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class BoardState;
class ColorWell;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

// The form that adds one swim lane or changes one: name, icon, height and
// colour. It stores nothing: "Save" hands the finished lane to the host's
// callback and closes; the host adds or replaces it. The values live apart
// from the widgets, so a height the slider cannot show (312.5, or 900) is
// saved unchanged unless the user moves the slider.
class SwimLaneEditView : public EditorForm {
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const SwimLane&)>;
    static QString defaultIcon() { return QStringLiteral("rectangle.3.group"); }

    SwimLaneEditView(BoardState& board, const SwimLane& swimLane, bool isNewSwimLane, SaveCallback onSave,
                     QWidget* parent = nullptr);

    void validateName() override;
    SwimLane createSwimLane() const;
    // Checks the name once more (another window may have taken it); when it
    // passes, hands the lane over once and closes.
    void save();
    void cancel();

    QString icon() const { return m_icon; }
    double height() const { return m_height; }
    bool isNewSwimLane() const { return m_isNewSwimLane; }
    bool canSave() const { return m_isNameValid && !m_name.isEmpty(); }

    // Opens or closes the icon picker popover.
    void toggleIconPicker();
    bool isIconPickerPresented() const;
    IconPickerView* iconPicker() const { return m_picker; }
    QFrame* iconPickerPopup() const { return m_popup; }

    QLabel* iconPreview() const { return m_preview; }
    QToolButton* changeIconButton() const { return m_changeIcon; }
    QSlider* heightSlider() const { return m_slider; }
    QLabel* heightText() const { return m_heightText; }

private:
    void buildForm();
    void updateState();
    void updateIcon();
    void applyColours() override;

    BoardState& m_board;
    // The lane as it was opened: what the form does not change.
    SwimLane m_swimLane;
    QString m_icon;
    double m_height;
    bool m_isNewSwimLane;
    SaveCallback m_onSave;

    QLabel* m_preview = nullptr;
    QToolButton* m_changeIcon = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_heightText = nullptr;
    QPointer<QFrame> m_popup;
    QPointer<IconPickerView> m_picker;
};
