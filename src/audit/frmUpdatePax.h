#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QModelIndex;

namespace audit {

class PaxGrid;
class PaxTableModel;

// The PAX editor: the whole pax table of the event file in an editable grid. The grid works
// over a database connection of its own (beside the shared cursors), so every row it writes
// is in the file at once and the cursors pick it up at their next seek or walk.
class frmUpdatePax : public QWidget
{
    Q_OBJECT

public:
    explicit frmUpdatePax(const QString& dbPath, QWidget* parent = nullptr);
    ~frmUpdatePax() override;

    // Opens the file and fills the grid. A missing, damaged or non-event file shows one
    // message naming the path and the reason and returns false; no file is ever made.
    bool load();

    const QString& dbPath() const { return dbPath_; }

    // The navigator's buttons and the row commands, also for the keyboard and tests.
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();
    void addRow();    // an empty row at the end, ready for typing
    void deleteRow(); // the current row

    void cmdExitForm_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void moveTo(int row);
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    // Writes the changed row, if any; a refused row is reported and reverted.
    bool submitPending();
    void reportRefused(const QString& action);
    void closeConnection();

    QString dbPath_;
    QString connectionName_;
    QLabel* Label1 = nullptr;
    PaxGrid* DBGrid1 = nullptr;
    QWidget* datAxDB = nullptr;
    QPushButton* cmdExitForm = nullptr;
    PaxTableModel* model_ = nullptr;
    int insertedRow_ = -1; // the added row while it is not yet written
};

} // namespace audit
