#pragma once
// The entity grid: every entity filed into a 10 x 10 grid of cells over the
// ground plane. Each game frame only the cells near the viewer are visited:
// entities in range are woken, shown and stepped, those that fall out of
// range are put to sleep and hidden, and cells (and rows) that have reported
// fully out cost nothing until the viewer comes near them again. Moving
// elements (cars, AI) stay in the grid's element list and are tested one by
// one every frame. The forest's tree grid uses the same template.

#include "core/Math.h"
#include "scene/ActorServices.h"

#include <cmath>
#include <cstddef>
#include <vector>

// Elements of type T filed into N x N cells; the five virtual operations say
// where an element is and what happens to it in and out of range.
template <class T, int N>
class T_BlockManager {
public:
    // A cell, or the element list of unfiled elements.
    struct S_List {
        std::vector<T*> elements;
        int fullyOut = 0;     // every element reported out of range and none is in range
        int inRangeCount = 0;
    };
    struct S_Row {
        S_List cells[N];      // cell c covers the c-th N-th of the box along X
        int inRangeCount = 0;
        int state = 0;        // 1: every cell reported fully out
    };

    virtual ~T_BlockManager() = default;

    virtual void GetElementPosition(S_Vector3& out, T* element) = 0;
    virtual void OnElementInRange(T* element, float distanceSquared) = 0;
    virtual bool OnElementOutOfRange(T* element) = 0;
    virtual bool IsMovingElement(T* element) = 0;
    virtual void AfterUpdate() = 0;

    // New elements wait in the element list until the next Build.
    void AddElement(T* element) { m_list.elements.push_back(element); }

    // From the element list, or else from the first cell that holds it
    // (rows and cells from the last to the first).
    void RemoveElement(T* element)
    {
        if (EraseFrom(m_list, element))
            return;
        for (int r = N; r-- > 0;)
            for (int c = N; c-- > 0;)
                if (EraseFrom(m_rows[r].cells[c], element))
                    return;
    }

    // Refiles every element: the box over all positions (maximum X and Y
    // raised by 1.0 so the largest coordinate still falls in the last column
    // and row), then each non-moving element into its cell.
    void Build()
    {
        m_box.Reset();
        ReturnCellsToList();
        ComputeElementBox();
        for (S_Row& row : m_rows) {
            row.state = 0;
            for (S_List& cell : row.cells)
                cell.fullyOut = 0;
        }
        if (m_box.IsEmpty()) {
            m_cellWidth = m_cellHeight = 0.0f;
        } else {
            m_box.maximum.x += 1.0f;
            m_box.maximum.y += 1.0f;
            m_cellWidth = (m_box.maximum.x - m_box.minimum.x) * (1.0f / N);
            m_cellHeight = (m_box.maximum.y - m_box.minimum.y) * (1.0f / N);
        }
        std::vector<T*> setAside;
        for (T* element : m_list.elements) {
            S_Vector3 p;
            GetElementPosition(p, element);
            // An element somewhere no cell covers (a position that is not a
            // number) is tested on its own every frame, as moving ones are.
            if (IsMovingElement(element) || !IsFinite(p)) {
                setAside.push_back(element);
                continue;
            }
            const int column = CellIndex(p.x - m_box.minimum.x, m_cellWidth);
            const int row = CellIndex(p.y - m_box.minimum.y, m_cellHeight);
            m_rows[row].cells[column].elements.push_back(element);
        }
        m_list.elements.clear();
        m_list.fullyOut = 0;
        for (size_t i = setAside.size(); i-- > 0;)
            m_list.elements.push_back(setAside[i]);
    }

    // One frame's pass around the viewer with range R.
    void Update(const S_Vector3& viewer, float range)
    {
        m_rowsInRange = 0;
        for (int i = N; i-- > 0;) {
            const float centreY = m_box.minimum.y + m_cellHeight * i + m_cellHeight * 0.5f;
            if (std::fabs(centreY - viewer.y) <= range + m_cellHeight * 0.5f) {
                RowInRange(m_rows[i], viewer, range);
                ++m_rowsInRange;
            } else {
                RowOutOfRange(m_rows[i]);
            }
        }
        ListInRange(m_list, viewer, range * range);
    }

    void SetTimeStep(float seconds) { m_timeStep = seconds; }
    float GetTimeStep() const { return m_timeStep; }
    int GetRowsInRange() const { return m_rowsInRange; }
    const S_BoundingBox& GetBox() const { return m_box; }
    float GetCellWidth() const { return m_cellWidth; }
    float GetCellHeight() const { return m_cellHeight; }
    const S_Row& GetRow(int row) const { return m_rows[row]; }
    const S_List& GetCell(int row, int column) const { return m_rows[row].cells[column]; }
    const S_List& GetElementList() const { return m_list; }

protected:
    void ReturnCellsToList()
    {
        for (int r = N; r-- > 0;)
            for (int c = N; c-- > 0;) {
                std::vector<T*>& cell = m_rows[r].cells[c].elements;
                m_list.elements.insert(m_list.elements.end(), cell.begin(), cell.end());
                cell.clear();
            }
    }

    void ComputeElementBox()
    {
        for (T* element : m_list.elements) {
            S_Vector3 p;
            GetElementPosition(p, element);
            if (IsFinite(p))
                MergePoint(p);
        }
    }

    void RowInRange(S_Row& row, const S_Vector3& viewer, float range)
    {
        row.state = 0;
        row.inRangeCount = 0;
        const float rangeSquared = range * range;
        for (int i = N; i-- > 0;) {
            const float centreX = m_box.minimum.x + m_cellWidth * i + m_cellWidth * 0.5f;
            if (std::fabs(centreX - viewer.x) <= range + m_cellWidth * 0.5f) {
                ListInRange(row.cells[i], viewer, rangeSquared);
                ++row.inRangeCount;
            } else {
                CellOutOfRange(row.cells[i]);
            }
        }
    }

    void RowOutOfRange(S_Row& row)
    {
        if (row.state == 1)
            return;
        row.inRangeCount = 0;
        bool all = true;
        for (int i = N; i-- > 0;)
            if (!CellOutOfRange(row.cells[i]))
                all = false;
        if (all)
            row.state = 1;
    }

    // Elements are visited by index: a callback may add elements (a crash
    // object made from a car's part) to the list being walked.
    void ListInRange(S_List& list, const S_Vector3& viewer, float rangeSquared)
    {
        list.fullyOut = 0;
        list.inRangeCount = 0;
        bool allOut = true;
        for (size_t i = 0; i < list.elements.size(); ++i) {
            T* element = list.elements[i];
            S_Vector3 p;
            GetElementPosition(p, element);
            const float dx = p.x - viewer.x, dy = p.y - viewer.y, dz = p.z - viewer.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 <= rangeSquared) {
                OnElementInRange(element, d2);
                ++list.inRangeCount;
            } else if (!OnElementOutOfRange(element)) {
                allOut = false;
            }
        }
        if (list.inRangeCount == 0 && allOut)
            list.fullyOut = 1;
    }

    bool CellOutOfRange(S_List& cell)
    {
        if (cell.fullyOut == 1)
            return true;
        cell.inRangeCount = 0;
        bool all = true;
        for (size_t i = 0; i < cell.elements.size(); ++i)
            if (!OnElementOutOfRange(cell.elements[i]))
                all = false;
        if (all)
            cell.fullyOut = 1;
        return all;
    }

    float m_timeStep = 0.0f; // the game frame's time, for the callbacks

private:
    static bool IsFinite(const S_Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

    void MergePoint(const S_Vector3& p)
    {
        m_box.minimum.x = std::fmin(m_box.minimum.x, p.x);
        m_box.minimum.y = std::fmin(m_box.minimum.y, p.y);
        m_box.minimum.z = std::fmin(m_box.minimum.z, p.z);
        m_box.maximum.x = std::fmax(m_box.maximum.x, p.x);
        m_box.maximum.y = std::fmax(m_box.maximum.y, p.y);
        m_box.maximum.z = std::fmax(m_box.maximum.z, p.z);
    }

    // Truncated toward zero, kept inside the grid: coordinates so large that
    // adding 1.0 is lost in rounding give cells of no width.
    static int CellIndex(float offset, float cellSize)
    {
        if (!(cellSize > 0.0f))
            return 0;
        const float index = offset / cellSize;
        if (!(index > 0.0f))
            return 0;
        return index >= float(N - 1) ? N - 1 : int(index);
    }

    static bool EraseFrom(S_List& list, T* element)
    {
        for (size_t i = 0; i < list.elements.size(); ++i)
            if (list.elements[i] == element) {
                list.elements.erase(list.elements.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        return false;
    }

    S_Row m_rows[N];       // row r covers the r-th N-th of the box along Y
    S_List m_list;         // moving elements and those added since the last build
    S_BoundingBox m_box;   // over the element positions
    float m_cellWidth = 0.0f;
    float m_cellHeight = 0.0f;
    int m_rowsInRange = 0;
};

class C_Entity;

// Squared distance at which pedestrians and crash objects always wake (15 units).
constexpr float kEntityWakeDistanceSquared = 225.0f;
// Squared distance passed for an out-of-range element.
constexpr float kEntityOutOfRangeDistanceSquared = 10000.0f;

class C_EntityBlockManager : public T_BlockManager<C_Entity, 10> {
public:
    void GetElementPosition(S_Vector3& out, C_Entity* element) override;
    void OnElementInRange(C_Entity* element, float distanceSquared) override;
    bool OnElementOutOfRange(C_Entity* element) override;
    // Cars and AI drivers.
    bool IsMovingElement(C_Entity* element) override;
    // Runs the update queue.
    void AfterUpdate() override;

    // Wakes, shows and queues an element in range, puts it to sleep and
    // hides it out of range, by its kind. True when the element counts as
    // settled out of range.
    bool SetElementActive(C_Entity* element, bool inRange, float distanceSquared);
};

// The one entity grid (never destroyed: entities may outlive other globals).
C_EntityBlockManager& GetEntityGrid();

// Entities whose Update runs after the grid pass, from the last to the first.
extern std::vector<C_Entity*>& EntityUpdateQueue;

// The game frame's use of the grid: time step, pass around the viewer,
// update queue, then destruction of the entities queued meanwhile.
void UpdateEntityGrid(float seconds, const S_Vector3& viewer, float range);
