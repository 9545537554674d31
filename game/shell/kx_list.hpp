#pragma once
// The game's doubly linked list. Nodes come from the ordinary heap and stay where they are, so a node
// pointer is a stable handle (the resource manager gives them out). Values get no clean-up of their own
// when a node goes: a list whose values own storage frees it first. Main thread only.

namespace kx
{

template <typename T> class list
{
public:
    struct node
    {
        node* next = nullptr;
        node* prev = nullptr;
        T value;
        list* owner = nullptr;
    };

    list() = default;
    ~list() { clear(); }
    list(const list&) = delete;
    list& operator=(const list&) = delete;

    void push_back(const T& value) { push_back(T(value)); }

    // Appends the value moved in, for values that own what they point to.
    void push_back(T&& value)
    {
        node* added = new node{nullptr, tail, static_cast<T&&>(value), this};
        if (head == nullptr)
            head = added;
        else
            tail->next = added;
        tail = added;
        ++count;
    }

    void clear()
    {
        for (node* n = head; n != nullptr;)
        {
            node* next = n->next;
            delete n;
            n = next;
        }
        head = nullptr;
        tail = nullptr;
        count = 0;
    }

    // Gives the erased node's next; null for a null node.
    node* erase(node* n)
    {
        if (n == nullptr)
            return nullptr;
        if (n == head)
            head = n->next;
        if (n == tail)
            tail = n->prev;
        if (n->prev != nullptr)
            n->prev->next = n->next;
        if (n->next != nullptr)
            n->next->prev = n->prev;
        node* next = n->next;
        delete n;
        --count;
        return next;
    }

    node* head = nullptr;
    node* tail = nullptr;
    int count = 0;
};

} // namespace kx
