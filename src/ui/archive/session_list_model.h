#pragma once
// The rows of the "Архив" window: one line per session, newest first.

#include "archive/archive_types.h"

#include <QAbstractTableModel>

#include <vector>

namespace tns::ui {

class SessionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column {
        ColStart,
        ColEnd,
        ColEnded, // how it ended: "завершён", "прибор перестал отвечать", "открыт", ...
        ColRecords,
        ColKind,
        ColCount,
        ColPort,
        ColType,
        ColComputer,
        ColId,
        kCols
    };

    void setRows(std::vector<archive::SessionRow> rows);
    const archive::SessionRow* row(int r) const;
    // Puts a fresh copy of a session's row in place of the one shown (its
    // count and end while it is written); false when it is not shown.
    bool updateRow(const archive::SessionRow& row);
    // Takes a session's row out (the session is no longer in the archive).
    void removeSession(qint64 id);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "15.12.2026 09:41:07": the local time of that moment as the computer saw it.
    static QString momentText(const archive::Moment& m);
    static QString kindText(archive::SessionKind kind);
    // "01.12.2026 08:00 – 01.12.2026 16:30": the meter's clock of a download's
    // first and last record; empty for a live session or no real time.
    static QString spanText(const std::optional<archive::RecordSpan>& span);

private:
    std::vector<archive::SessionRow> rows_;
};

} // namespace tns::ui
