#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace shell {
class FieldBox;
}

namespace timing {

// The fastest-times window: the cars of one bump class with their places, best times, drivers
// and cars, and the fastest raw and PAX times of the day, without printing anything. Each time
// it becomes the active window it follows the current car's bump class (the timing screen's
// `currentBump` box); a class typed into its class box shows on "Refresh" until then.
class frmFTD : public QWidget
{
    Q_OBJECT

public:
    // `currentBump` is the timing screen's bump box of the current car; the window reads it at
    // each activation and shows an empty class once the box is gone. The window closes when
    // `parent` (the timing screen) is closed or hidden, not when it is minimised.
    explicit frmFTD(QLineEdit* currentBump, QWidget* parent = nullptr);

    // Fills the list and the FTD and FPD boxes from the event file.
    void LoadCurrentClassList();

    void Form_Activate();
    void Form_GotFocus();
    void cmdRefresh_Click();
    void cmdCloseWindow_Click();
    void txtDisplayClass_LostFocus();

    // Controls, under their given names (also their objectNames).
    QListWidget* lstCurrentClass = nullptr;
    QLineEdit* txtFTD = nullptr;
    QLineEdit* txtFPD = nullptr;
    QPushButton* cmdCloseWindow = nullptr;
    QPushButton* cmdRefresh = nullptr;
    shell::FieldBox* txtDisplayClass = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    QPointer<QLineEdit> currentBump_;
};

} // namespace timing
