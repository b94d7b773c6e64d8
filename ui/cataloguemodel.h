// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/catalogue.h"

#include <QAbstractTableModel>

namespace kadrix {

// Shows a catalogue as a name/value grid without copying its lines: the
// catalogue stays their one container.
class CatalogueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CatalogueModel(const Catalogue& catalogue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The catalogue's lines were replaced.
    void reload();

private:
    const Catalogue& m_catalogue;
};

// The names alone, one a row, for the film list.
class CatalogueNamesModel : public CatalogueModel {
    Q_OBJECT
public:
    using CatalogueModel::CatalogueModel;
    int columnCount(const QModelIndex& parent = {}) const override;
};

} // namespace kadrix
