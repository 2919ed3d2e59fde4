#include "app/document/CanvasEdit.h"

namespace tarlo {

const std::array<CanvasEditKind, 34>& allCanvasEditKinds() {
    static const std::array<CanvasEditKind, 34> kinds = [] {
        std::array<CanvasEditKind, 34> list{};
        for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<CanvasEditKind>(i);
        return list;
    }();
    return kinds;
}

CanvasEditKind kindOf(const CanvasEdit& edit) {
    // Kinds follow the cases one for one, except that the batch of cells has no kind of its own.
    constexpr size_t batch = 14;
    size_t index = edit.index();
    if (index == batch) return CanvasEditKind::tableCellEdited;
    return static_cast<CanvasEditKind>(index < batch ? index : index - 1);
}

const CanvasEditCapabilities& CanvasEditCapabilities::none() {
    static const CanvasEditCapabilities value{};
    return value;
}

const CanvasEditCapabilities& CanvasEditCapabilities::textOnly() {
    using K = CanvasEditKind;
    static const CanvasEditCapabilities value{{K::proseEdited, K::nodeLabelEdited, K::architectureLabelEdited,
                                               K::edgeLabelTextEdited, K::sequenceMessageTextEdited,
                                               K::sequenceParticipantRenamed, K::timelinePeriodRenamed,
                                               K::journeyStepRenamed, K::tableCellEdited}};
    return value;
}

const CanvasEditCapabilities& CanvasEditCapabilities::all() {
    static const CanvasEditCapabilities value{{allCanvasEditKinds().begin(), allCanvasEditKinds().end()}};
    return value;
}

const CanvasEditCapabilities& CanvasEditCapabilities::allButCardPlacement() {
    static const CanvasEditCapabilities value = [] {
        CanvasEditCapabilities caps = all();
        caps.allowed.erase(CanvasEditKind::cardMoved);
        caps.allowed.erase(CanvasEditKind::proseMoved);
        return caps;
    }();
    return value;
}

CanvasEditChannel& CanvasEditChannel::shared() {
    static CanvasEditChannel channel;
    return channel;
}

} // namespace tarlo
