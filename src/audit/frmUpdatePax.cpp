#include "audit/frmUpdatePax.h"

#include "shell/dialogs.h"
#include "shell/settings.h"
#include "store/event_database.h"
#include "store/refusals.h"
#include "store/schema.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace audit {

namespace {

const QString kTitle = QStringLiteral("Update Pax");

// Numbers edited and shown as plain text: the stock editor for a REAL column is a spin box
// with two decimals, which would cut a factor of 0.851 to 0.85. A NULL is shown empty, never
// as the 0 of its type: the grid shows what the file holds.
QString cellText(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

class PaxCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.isNull() || value.typeId() == QMetaType::Double ||
            value.typeId() == QMetaType::Float)
            return cellText(value);
        return QStyledItemDelegate::displayText(value, locale);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        const QString text = cellText(index.data(Qt::EditRole));
        edit->setText(text);
        edit->setProperty("originalText", text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        // Opening and leaving a cell is no change: the row stays as stored.
        if (edit->text() == edit->property("originalText").toString())
            return;
        model->setData(index, edit->text(), Qt::EditRole);
    }
};

} // namespace

// The grid: Delete removes the current row unless a cell is being edited; an open editor can
// be committed from outside (closing the screen).
class PaxGrid : public QTableView
{
public:
    using QTableView::QTableView;
    std::function<void()> onDeleteKey;

    void commitOpenEditor()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        QWidget* editor = QApplication::focusWidget();
        if (!editor || !viewport()->isAncestorOf(editor)) {
            // Without an active window the focus widget is not the editor: the open editor
            // is the delegate's line edit that is not hidden.
            editor = nullptr;
            const auto edits = viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
            for (QLineEdit* e : edits) {
                if (!e->isHidden())
                    editor = e;
            }
        }
        if (editor) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState &&
            onDeleteKey) {
            onDeleteKey();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// The table model over pax. A changed row is written when the operator leaves it, not when an
// editor closes: the view asks submit() on each Enter, so the current row is held back.
class PaxTableModel : public QSqlTableModel
{
public:
    using QSqlTableModel::QSqlTableModel;

    int heldRow = -1; // the operator's current row: written when left
    // A refused write, with the row as the operator typed it.
    std::function<void(const QSqlError&, const QSqlRecord&)> onRefused;

    bool submit() override { return write(false); }

    // Writes the changed row; a refused one is reverted and reported. Afterwards the grid
    // shows the rows as the file holds them: the file may have filled in a default or kept a
    // NULL where the row shows nothing, and Qt finds a written row again by its values only
    // when they are exactly what the file holds (an added row whose factor was left out came
    // back blank).
    bool write(bool leaving)
    {
        if (!isDirty())
            return true;
        if (!leaving && rowIsDirty(heldRow))
            return true;
        stale_ = false;
        QSqlRecord typed;
        for (int r = 0; r < rowCount(); ++r) {
            if (rowIsDirty(r))
                typed = record(r);
        }
        const bool written = QSqlTableModel::submit();
        const QSqlError error = lastError();
        if (!written)
            revertDirtyRows();
        if (written || stale_)
            selectAll();
        if (!written && onRefused)
            onRefused(error, typed);
        return written;
    }

    void selectAll()
    {
        select();
        while (canFetchMore())
            fetchMore();
    }

protected:
    // The table has no key, so a row is found by all its old values. When another program
    // (the timing screen recounting CarCount) changed or deleted the row meanwhile, nothing
    // matches: SQLite reports success, but the change went nowhere. Say so instead.
    bool updateRowInTable(int row, const QSqlRecord& values) override
    {
        return QSqlTableModel::updateRowInTable(row, values) && changedARow();
    }
    bool deleteRowFromTable(int row) override
    {
        return QSqlTableModel::deleteRowFromTable(row) && changedARow();
    }

private:
    bool changedARow()
    {
        QSqlQuery q(database());
        if (q.exec(QStringLiteral("SELECT changes()")) && q.next() && q.value(0).toInt() > 0)
            return true;
        stale_ = true;
        setLastError(QSqlError(QString(),
                               QStringLiteral("another program changed or deleted the row "
                                              "meanwhile; the grid now shows it as stored"),
                               QSqlError::StatementError));
        return false;
    }

    bool stale_ = false;

public:
    void revertDirtyRows()
    {
        for (int r = rowCount() - 1; r >= 0; --r) {
            if (rowIsDirty(r))
                revertRow(r);
        }
    }

    // isDirty(index) tells of one cell only.
    bool rowIsDirty(int row) const
    {
        if (row < 0 || row >= rowCount())
            return false;
        for (int c = 0; c < columnCount(); ++c) {
            if (isDirty(index(row, c)))
                return true;
        }
        return false;
    }

    bool rowIsEmpty(int row) const
    {
        for (int c = 0; c < columnCount(); ++c) {
            const QVariant v = data(index(row, c), Qt::EditRole);
            if (!v.isNull() && !v.toString().isEmpty())
                return false;
        }
        return true;
    }
};

frmUpdatePax::frmUpdatePax(const QString& dbPath, QWidget* parent)
    : QWidget(parent), dbPath_(dbPath)
{
    setObjectName(QStringLiteral("frmUpdatePax"));
    setWindowTitle(kTitle);

    Label1 = new QLabel(QStringLiteral("Update PAX Values"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = Label1->font();
    big.setPointSize(16);
    big.setBold(true);
    Label1->setFont(big);

    DBGrid1 = new PaxGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setItemDelegate(new PaxCellDelegate(DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->onDeleteKey = [this] { deleteRow(); };

    // The navigator: first, previous, caption, next, last; then the row commands.
    datAxDB = new QWidget(this);
    datAxDB->setObjectName(QStringLiteral("datAxDB"));
    datAxDB->setWindowTitle(QStringLiteral("datAxDB"));
    auto* nav = new QHBoxLayout(datAxDB);
    nav->setContentsMargins(0, 0, 0, 0);
    const auto navButton = [&](const char* name, const QString& text, const QString& tip,
                               void (frmUpdatePax::*slot)()) {
        auto* b = new QPushButton(text, datAxDB);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        nav->addWidget(b);
        return b;
    };
    navButton("cmdFirst", QStringLiteral("|<"), QStringLiteral("First row"),
              &frmUpdatePax::moveFirst);
    navButton("cmdPrevious", QStringLiteral("<"), QStringLiteral("Previous row"),
              &frmUpdatePax::movePrevious);
    auto* caption = new QLabel(QStringLiteral("datAxDB"), datAxDB);
    caption->setObjectName(QStringLiteral("lblDatAxDB"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameShape(QFrame::StyledPanel);
    nav->addWidget(caption, 1);
    navButton("cmdNext", QStringLiteral(">"), QStringLiteral("Next row"), &frmUpdatePax::moveNext);
    navButton("cmdLast", QStringLiteral(">|"), QStringLiteral("Last row"), &frmUpdatePax::moveLast);
    navButton("cmdAddRow", QStringLiteral("Add"), QStringLiteral("Add a class at the end"),
              &frmUpdatePax::addRow);
    navButton("cmdDeleteRow", QStringLiteral("Delete"), QStringLiteral("Delete the current row"),
              &frmUpdatePax::deleteRow);

    cmdExitForm = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExitForm->setObjectName(QStringLiteral("cmdExitForm"));
    connect(cmdExitForm, &QPushButton::clicked, this, &frmUpdatePax::cmdExitForm_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(datAxDB);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdExitForm);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    resize(640, 480);
}

frmUpdatePax::~frmUpdatePax()
{
    closeConnection();
}

bool frmUpdatePax::load()
{
    closeConnection();

    // The store's own check: it never makes a file and names the path and the reason.
    try {
        shell::openEventFile(dbPath_);
    } catch (const store::OpenError& e) {
        shell::msgBox(e.message(), kTitle, shell::Dialogs::Icon::Critical);
        return false;
    } catch (const store::DbError& e) {
        shell::msgBox(e.message(), kTitle, shell::Dialogs::Icon::Critical);
        return false;
    }

    static int connections = 0;
    connectionName_ = QStringLiteral("frmUpdatePax-%1").arg(++connections);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        // mode=rw: a file that vanished since the check is an error, never a new empty file.
        db.setDatabaseName(QUrl::fromLocalFile(dbPath_).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        QString problem;
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            // Same durability as the store: a written row survives a power cut.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
            model_ = new PaxTableModel(this, db);
            model_->setEditStrategy(QSqlTableModel::OnRowChange);
            model_->setTable(QStringLiteral("pax"));
            if (!model_->select())
                problem = model_->lastError().text();
        }
        if (!problem.isEmpty()) {
            shell::msgBox(QStringLiteral("Cannot open the pax table of %1: %2")
                              .arg(dbPath_, problem.trimmed()),
                          kTitle, shell::Dialogs::Icon::Critical);
            db = QSqlDatabase();
            closeConnection();
            return false;
        }
    }
    while (model_->canFetchMore())
        model_->fetchMore();
    model_->onRefused = [this](const QSqlError& error, const QSqlRecord& typed) {
        insertedRow_ = -1;
        // The file's own rules are told in the operator's words, the same as everywhere else.
        const store::TableDef& pax = store::eventTable(u"pax");
        const QString words = store::refusedByFile(pax, error.databaseText(), [&](int col) {
            return typed.value(pax.columns[static_cast<size_t>(col)].name).toString();
        });
        if (!words.isEmpty()) {
            shell::msgBox(words + QStringLiteral(" The row was not saved."), kTitle,
                          shell::Dialogs::Icon::Warning);
            return;
        }
        QString reason = error.databaseText().trimmed();
        if (reason.isEmpty())
            reason = error.text().trimmed();
        shell::msgBox(QStringLiteral("The row was not saved: %1").arg(reason), kTitle,
                      shell::Dialogs::Icon::Warning);
    };

    DBGrid1->setModel(model_);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &frmUpdatePax::onCurrentRowChanged);
    if (model_->rowCount() > 0)
        moveTo(0);
    return true;
}

void frmUpdatePax::onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!model_)
        return;
    if (previous.isValid() && previous.row() != current.row()) {
        const int newRow = current.row();
        int left = previous.row();
        model_->heldRow = -1;
        if (!model_->rowIsDirty(left)) {
            // Nothing to write (an added row, still empty, is the new current row).
        } else if (left == insertedRow_ && model_->rowIsEmpty(left)) {
            // An added row left without a value in it is dropped, not written.
            insertedRow_ = -1;
            model_->revertRow(left);
        } else {
            model_->write(true);
            if (left == insertedRow_)
                insertedRow_ = -1;
        }
        // Writing or dropping a row may move the rows; keep the operator on the row chosen.
        const int row = std::min(newRow, model_->rowCount() - 1);
        model_->heldRow = row;
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->setCurrentIndex(model_->index(row, std::max(0, current.column())));
        return;
    }
    model_->heldRow = current.isValid() ? current.row() : -1;
}

bool frmUpdatePax::submitPending()
{
    if (!model_)
        return true;
    DBGrid1->commitOpenEditor();
    model_->heldRow = -1;
    bool ok = true;
    if (insertedRow_ >= 0 && model_->rowIsEmpty(insertedRow_)) {
        model_->revertRow(insertedRow_);
    } else {
        ok = model_->write(true);
    }
    insertedRow_ = -1;
    const int current = DBGrid1->currentIndex().row();
    model_->heldRow = current;
    return ok;
}

void frmUpdatePax::moveTo(int row)
{
    if (!model_ || model_->rowCount() == 0)
        return;
    row = std::clamp(row, 0, model_->rowCount() - 1);
    const int column = std::max(0, DBGrid1->currentIndex().column());
    DBGrid1->setCurrentIndex(model_->index(row, column));
    DBGrid1->scrollTo(DBGrid1->currentIndex());
}

void frmUpdatePax::moveFirst()
{
    DBGrid1->commitOpenEditor();
    moveTo(0);
}

void frmUpdatePax::movePrevious()
{
    DBGrid1->commitOpenEditor();
    moveTo(DBGrid1->currentIndex().row() - 1);
}

void frmUpdatePax::moveNext()
{
    DBGrid1->commitOpenEditor();
    moveTo(DBGrid1->currentIndex().row() + 1);
}

void frmUpdatePax::moveLast()
{
    DBGrid1->commitOpenEditor();
    if (model_)
        moveTo(model_->rowCount() - 1);
}

void frmUpdatePax::addRow()
{
    if (!model_)
        return;
    if (insertedRow_ >= 0) {
        // Still filling in the added row: go back to it.
        moveTo(insertedRow_);
        return;
    }
    submitPending();
    const int row = model_->rowCount();
    if (!model_->insertRow(row)) {
        reportRefused(QStringLiteral("The row could not be added"));
        return;
    }
    insertedRow_ = row;
    model_->heldRow = row;
    DBGrid1->setCurrentIndex(model_->index(row, 0));
    DBGrid1->scrollTo(DBGrid1->currentIndex());
    DBGrid1->setFocus();
}

void frmUpdatePax::deleteRow()
{
    if (!model_)
        return;
    DBGrid1->commitOpenEditor();
    const int row = DBGrid1->currentIndex().row();
    if (row < 0)
        return;
    if (row == insertedRow_) {
        insertedRow_ = -1;
        model_->heldRow = -1;
        model_->revertRow(row);
    } else {
        // The row's own unsaved change goes with it; any other row is written first.
        model_->revertRow(row);
        model_->heldRow = -1;
        if (!model_->write(true))
            return;
        if (!model_->removeRow(row))
            return; // reported and reverted by the model
        model_->selectAll();
    }
    model_->heldRow = -1;
    moveTo(std::min(row, model_->rowCount() - 1));
}

void frmUpdatePax::reportRefused(const QString& action)
{
    QString reason = model_ ? model_->lastError().databaseText().trimmed() : QString();
    shell::msgBox(reason.isEmpty() ? action : QStringLiteral("%1: %2").arg(action, reason), kTitle,
                  shell::Dialogs::Icon::Warning);
}

void frmUpdatePax::cmdExitForm_Click()
{
    close();
}

void frmUpdatePax::closeEvent(QCloseEvent* event)
{
    submitPending();
    closeConnection();
    QWidget::closeEvent(event);
}

void frmUpdatePax::closeConnection()
{
    if (model_) {
        DBGrid1->setModel(nullptr);
        delete model_;
        model_ = nullptr;
    }
    insertedRow_ = -1;
    if (!connectionName_.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
        connectionName_.clear();
    }
}

} // namespace audit
