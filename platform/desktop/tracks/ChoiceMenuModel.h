#pragma once

#include "platform/desktop/tracks/ChoiceRow.h"

#include <QAbstractListModel>

#include <functional>
#include <vector>

namespace desktop {

// A choice menu's rows for its QML menu (ChoiceMenu.qml): the text, which
// row is checked, headings and the rules between sections. The rows change
// only with what they show (a track list, a speed), never with playback's
// position. Main thread only.
class ChoiceMenuModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { TextRole = Qt::UserRole + 1, SpokenTextRole, CheckedRole, HeadingRole, StartsSectionRole };

    explicit ChoiceMenuModel(QObject* parent = nullptr);

    // Tells views only of what changed: the same rows with another checked
    // are a data change, not a new list (a menu that is open stays so).
    void setRows(std::vector<ChoiceRow> rows);
    const std::vector<ChoiceRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The checked row, for the menu to open on; the first row to pick, else.
    Q_INVOKABLE int currentRow() const;
    Q_INVOKABLE void pick(int row);

    std::function<void(const ChoiceRow&)> onPicked;

private:
    std::vector<ChoiceRow> rows_;
};

}  // namespace desktop
