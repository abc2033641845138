/*
 * Shrinks planes by area averaging in two passes for each target row: the source rows that it
 * covers become one row of 16-bit samples, which is then averaged along its columns. Coverage
 * gives the weights for both directions, and PlaneReducer holds the buffers and runs the kernels.
 * The size query builds the same reducers on a layout without a block, so a reducer's constructor
 * must not touch the arrays it takes.
 */
#include "streaming/kit/image/Downscale.h"

#include <algorithm>

#include "streaming/kit/Status.h"
#include "streaming/kit/image/RowKernels.h"
#include "streaming/kit/image/ScratchLayout.h"

namespace kit {
namespace {

// Which source samples each target sample covers along one direction. Lengths are in units that
// make both kinds whole: a source sample is m_Targets long, and a target sample m_Sources.
class Coverage {
public:
    // Reducing 5 samples to 2 makes a source sample 2 units long and a target sample 5. Target 0
    // spans units 0 to 5 and covers sources 0 to 2 with weights 6554, 6553 and 3277, which add up
    // to 16384.
    Coverage(int sources, int targets) : m_Sources(sources), m_Targets(targets) {}

    int First(int target) const { return static_cast<int>(target * m_Sources / m_Targets); }
    int Last(int target) const
    {
        // The - 1 leaves out a source sample that begins just where the target sample ends.
        return static_cast<int>(((target + 1) * m_Sources - 1) / m_Targets);
    }
    // An upper bound for Last - First + 1, for a target sample that begins in the last unit of a
    // source sample. It sizes the weight arrays.
    int64_t MostCovered() const { return (m_Sources + 2 * m_Targets - 2) / m_Targets; }

    // A difference of rounded shares, so that a target sample's weights add up exactly.
    int16_t Weight(int target, int64_t source) const
    {
        return static_cast<int16_t>(ShareBefore(target, source + 1) - ShareBefore(target, source));
    }

private:
    int64_t ShareBefore(int target, int64_t source) const
    {
        // The clamp makes the share 0 before the target sample and full after it, so sources
        // outside it get weight 0.
        const auto length =
            std::clamp<int64_t>(source * m_Targets - target * m_Sources, 0, m_Sources);
        return ((length << kAreaBits) + m_Sources / 2) / m_Sources;
    }

    int64_t m_Sources;
    int64_t m_Targets;
};

class PlaneReducer {
public:
    PlaneReducer(ConstImage source, Image target, ScratchLayout& layout)
        : m_Source(source),
          m_Target(target),
          m_Columns(source.Width, target.Width),
          m_Rows(source.Height, target.Height)
    {
        const int64_t groups = (m_Columns.MostCovered() + AreaTaps::kGroup - 1) / AreaTaps::kGroup;
        m_Taps = {target.Width, static_cast<int>(groups), layout.Take<int32_t>(target.Width),
                  layout.Take<std::array<int16_t, AreaTaps::kGroup>>(groups * target.Width)};
        m_pRowWeights = layout.Take<int16_t>(m_Rows.MostCovered());
        // The extra samples are for taps that start near the row's end: whole groups may read past
        // the last source sample.
        m_pRow = layout.Take<int16_t>(source.Width + groups * AreaTaps::kGroup);
    }

    void Reduce()
    {
        // The column weights are the same for every target row, so they are planned once, before
        // the first.
        PlanColumns();
        for (int y = 0; y < m_Target.Height; ++y) {
            const int first = m_Rows.First(y);
            const int count = m_Rows.Last(y) - first + 1;
            for (int i = 0; i < count; ++i) {
                m_pRowWeights[i] = m_Rows.Weight(y, first + i);
            }
            g_pRowKernels->AverageRows(m_Source.Row(first), m_Source.Step, m_pRowWeights, count,
                                       m_pRow, 0, m_Source.Width);
            g_pRowKernels->AverageColumns(m_pRow, m_Taps, m_Target.Row(y), 0);
        }
    }

private:
    void PlanColumns()
    {
        for (int x = 0; x < m_Taps.Width; ++x) {
            int source = m_Taps.Starts[x] = m_Columns.First(x);
            for (int group = 0; group < m_Taps.Groups; ++group) {
                // Runs on past the last covered sample to fill the group. For 5 to 2, target 1
                // starts at source 2 and gets 3277, 6553, 6554 and 0, the last for a sample in the
                // padding.
                for (int16_t& weight : m_Taps.Weights[group * m_Taps.Width + x]) {
                    weight = m_Columns.Weight(x, source++);
                }
            }
        }
        // AverageRows writes only the first Width samples, so these zeros last for all rows.
        std::fill_n(m_pRow + m_Source.Width, m_Taps.Groups * AreaTaps::kGroup, 0);
    }

    ConstImage m_Source;
    Image m_Target;
    Coverage m_Columns;
    Coverage m_Rows;
    AreaTaps m_Taps;
    int16_t* m_pRowWeights;
    int16_t* m_pRow;  // the source rows of one target row, averaged
};

void CopyPlane(ConstImage source, Image target)
{
    for (int y = 0; y < source.Height; ++y) {
        std::copy_n(source.Row(y), source.Width, target.Row(y));
    }
}

}  // namespace

int32_t GetDownscalePlanes3BufferSize(const ConstPlanes& source, const Planes& target)
{
    ScratchLayout layout;
    for (size_t i = 0; i < source.size(); ++i) {
        // Must come before the reducer is built, because Coverage divides by the target's size.
        if (target[i].IsEmpty() || target[i].Width > source[i].Width ||
            target[i].Height > source[i].Height) {
            return kBadImageSize;
        }
        PlaneReducer(source[i], target[i], layout);  // only to claim its share of the layout
    }
    return layout.GetSize();
}

int DownscalePlanes3(const ConstPlanes& source, const Planes& target, uint8_t* scratch)
{
    if (!HasData(source) || !HasData(target) || !scratch) {
        return kNullImage;
    }
    // Also negative when the layout would exceed INT32_MAX bytes.
    if (GetDownscalePlanes3BufferSize(source, target) < 0) {
        return kBadImageSize;
    }
    ScratchLayout layout(scratch);
    for (size_t i = 0; i < source.size(); ++i) {
        // Takes nothing from the layout, though the size query has counted a share for this plane.
        if (source[i].Width == target[i].Width && source[i].Height == target[i].Height) {
            CopyPlane(source[i], target[i]);
        } else {
            PlaneReducer(source[i], target[i], layout).Reduce();
        }
    }
    return kOk;
}

}  // namespace kit
