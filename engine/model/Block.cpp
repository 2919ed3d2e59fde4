/*
 * Gives block cells, grids and the list of grids their JSON form through constexpr member tables.
 */
#include "engine/model/Block.h"

namespace tarlo {

namespace {

constexpr auto kBlockCell =
    jsonRecord<BlockCell>("BlockCell", //
                          jsonField("id", &BlockCell::id), jsonField("width", &BlockCell::width));

// An absent columns must stay distinct from 1: absent puts all cells in one row, while 1 stacks
// them in a single column.
constexpr auto kBlockGrid =
    jsonRecord<BlockGrid>("BlockGrid", //
                          jsonField("id", &BlockGrid::id), jsonField("columns", &BlockGrid::columns),
                          jsonField("cells", &BlockGrid::cells));

constexpr auto kBlockData = jsonRecord<BlockData>("BlockData", jsonField("grids", &BlockData::grids));

} // namespace

TARLO_JSON_CODING(BlockCell, kBlockCell)
TARLO_JSON_CODING(BlockGrid, kBlockGrid)
TARLO_JSON_CODING(BlockData, kBlockData)

} // namespace tarlo
