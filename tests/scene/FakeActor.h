/*
 * Stands in for an actor of any kind, counting bin-table hand-overs, thinks, updates, activations
 * and deactivations, and, when given a journal, appending "tag action" strings so cases can
 * compare call order.
 */
#pragma once
// An actor of any kind that counts what the entity code asks of it.
#include "scene/Entity.h"

#include <string>
#include <vector>

namespace tvtest {

class FakeActor : public C_Actor {
public:
    explicit FakeActor(int kind, std::vector<std::string>* journal = nullptr, const char* tag = "")
        : m_journal(journal), m_tag(tag)
    {
        // The kind is written straight into the base field, so one class can pose as registered or
        // unregistered kinds.
        m_kind = kind;
    }
    ~FakeActor() override { Note("deleted"); }

    // Keeps the record and returns keepsTable, so a case chooses whether the loader sees the table
    // as kept.
    bool SetBinTable(const S_EntityBinTable& record) override
    {
        table = record;
        ++tables;
        return keepsTable;
    }
    void Think(float dt) override
    {
        ++thinks;
        lastDt = dt;
        Note("think");
    }
    void Update(float dt) override
    {
        ++updates;
        lastDt = dt;
        Note("update");
    }
    void Activate() override
    {
        // The base runs first, so IsActive already reflects the change when the journal entry is
        // made.
        C_Actor::Activate();
        ++activations;
        Note("activate");
    }
    void Deactivate() override
    {
        C_Actor::Deactivate();
        ++deactivations;
        Note("deactivate");
    }

    S_EntityBinTable table;
    bool keepsTable = true;
    int tables = 0, thinks = 0, updates = 0, activations = 0, deactivations = 0;
    float lastDt = 0.0f;

private:
    void Note(const char* what)
    {
        if (m_journal)
            m_journal->push_back(m_tag + " " + what);
    }
    std::vector<std::string>* m_journal;
    std::string m_tag;
};

} // namespace tvtest
