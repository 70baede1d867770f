#include "editor/ValueEntry.h"
#include "editor/Style.h"

namespace tdx
{
namespace
{
// The field's three callbacks, moved out of it on closing. A callback that closes its own field
// is still running then, so they are kept alive until the field itself goes.
struct FieldCallbacks
{
    explicit FieldCallbacks (juce::TextEditor& field)
        : escape (std::move (field.onEscapeKey)),
          focusLost (std::move (field.onFocusLost)),
          returnKey (std::move (field.onReturnKey))
    {
        field.onEscapeKey = nullptr;
        field.onFocusLost = nullptr;
        field.onReturnKey = nullptr;
    }

    std::function<void()> escape, focusLost, returnKey;
};

// The text field. While it is open it is its window's modal component, so a press anywhere else
// comes to it before it reaches the component under the mouse: the framework reports a focus loss
// only later, from the message queue, by when that press may have begun a gesture of its own on
// the same parameter. The press commits the typed value at once, as a focus loss would; once the
// field has left its modal state the framework delivers the press as usual.
//
// The framework's modal state is one per process, shared by every editor of every instance: the
// field lets it cover other windows only for a press, which commits first as in its own window.
// Their keys, wheel, hover and focus stay theirs.
struct Field : juce::TextEditor
{
    explicit Field (juce::Component& control) : anchor (&control) {}

    void inputAttemptWhenModal() override
    {
        if (onFocusLost != nullptr)
            onFocusLost();
    }

    bool canModalEventBeSentToComponent (const juce::Component* target) override
    {
        const bool pressing = juce::Desktop::getInstance().getNumDraggingMouseSources() > 0;
        return target != nullptr && target->getTopLevelComponent() != getTopLevelComponent() && ! pressing;
    }

    // Where the keyboard focus goes when the field closes holding it: the control the value belongs
    // to, else the nearest component above it that takes the focus (the editor, whose keys are
    // undo and redo), never a neighbour the framework would pick, where Return would press a key.
    void handFocusBack()
    {
        if (! hasKeyboardFocus (true))
            return;

        if (auto* taker = focusTaker())
            taker->grabKeyboardFocus();
        if (hasKeyboardFocus (true))
            giveAwayKeyboardFocus();
    }

    juce::Component* focusTaker() const
    {
        for (auto* c = anchor != nullptr ? anchor.getComponent() : getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (c->getWantsKeyboardFocus() && c->isShowing() && c->isEnabled())
                return c;
        return nullptr;
    }

    juce::Component::SafePointer<juce::Component> anchor;
};

int fitAxis (int start, int length, int limitStart, int limitLength, int& fittedLength)
{
    fittedLength = juce::jmin (length, limitLength);
    return juce::jlimit (limitStart, limitStart + limitLength - fittedLength, start);
}
} // namespace

// Deleting the field ends its modal state quietly: unlike close, this tells the components under
// the mouse nothing, as they may be on their way out with this entry's owner.
ValueEntry::~ValueEntry()
{
    if (editor != nullptr)
        FieldCallbacks cleared (*editor);
}

std::optional<double> ValueEntry::parse (const juce::String& typed)
{
    const auto s = typed.trim().toLowerCase().replaceCharacter (',', '.').removeCharacters (" ");
    const auto numberLength = s.length() - s.trimCharactersAtStart ("0123456789.-+").length();
    if (numberLength == 0)
        return std::nullopt;

    auto value = s.substring (0, numberLength).getDoubleValue();

    // Only the kilo prefix scales; every other unit text is just a label.
    if (s.substring (numberLength).startsWithChar ('k'))
        value *= 1000.0;

    return value;
}

juce::Rectangle<int> ValueEntry::placeField (juce::Rectangle<int> area, juce::Rectangle<int> parent)
{
    const auto wanted = area.withSizeKeepingCentre (juce::jmax (area.getWidth(), 52), juce::jmax (area.getHeight(), 18));
    int width = 0, height = 0;
    const auto x = fitAxis (wanted.getX(), wanted.getWidth(), parent.getX(), parent.getWidth(), width);
    const auto y = fitAxis (wanted.getY(), wanted.getHeight(), parent.getY(), parent.getHeight(), height);
    return { x, y, width, height };
}

void ValueEntry::open (juce::Component& anchor, juce::Rectangle<int> area, juce::RangedAudioParameter* parameter,
                       const juce::String& text, std::function<double (double)> toParam,
                       std::function<void()> beforeWrite)
{
    auto* parent = anchor.getParentComponent();

    if (parameter == nullptr || parent == nullptr)
        return;

    close();

    editor = std::make_unique<Field> (anchor);
    auto& field = *editor;
    field.setFont (qcw::mono (11.0f, true));
    field.setJustification (juce::Justification::centred);
    field.setColour (juce::TextEditor::backgroundColourId, qcw::ink);
    field.setColour (juce::TextEditor::textColourId, qcw::bone);
    field.setColour (juce::TextEditor::outlineColourId, qcw::accent);
    field.setColour (juce::TextEditor::focusedOutlineColourId, qcw::accent);
    field.setColour (juce::TextEditor::highlightColourId, qcw::accent.withAlpha (0.35f));
    field.setColour (juce::CaretComponent::caretColourId, qcw::bone);
    field.setInputRestrictions (10, "0123456789.,-+kKhHzZdDbBmMsS% ");
    field.setText (text, false);
    field.setSelectAllWhenFocused (true);

    const auto areaInParent = parent->getLocalArea (&anchor, area);
    field.setBounds (placeField (areaInParent, parent->getLocalBounds()));

    field.onReturnKey = [this, parameter, toParam, beforeWrite] { commit (*parameter, toParam, beforeWrite); };
    field.onFocusLost = field.onReturnKey;
    field.onEscapeKey = [this] { close(); };

    parent->addAndMakeVisible (field);
    field.toFront (false);
    field.enterModalState (false);
    field.grabKeyboardFocus();
}

void ValueEntry::commit (juce::RangedAudioParameter& parameter, const std::function<double (double)>& toParam,
                         const std::function<void()>& beforeWrite)
{
    if (editor == nullptr)
        return;

    if (auto typed = parse (editor->getText()))
    {
        const auto value = toParam != nullptr ? toParam (*typed) : *typed;

        if (std::isfinite (value))
        {
            juce::Component::SafePointer<juce::TextEditor> field (editor.get());
            parameter.beginChangeGesture();
            if (beforeWrite != nullptr)
                beforeWrite();
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (value)));
            parameter.endChangeGesture();

            // A listener of the write may have destroyed this entry's owner, and with it the field.
            if (field == nullptr)
                return;
        }
    }

    close();
}

void ValueEntry::close()
{
    if (editor == nullptr)
        return;

    std::shared_ptr<juce::TextEditor> field (editor.release());
    auto callbacks = std::make_shared<FieldCallbacks> (*field);
    // Before hiding it, which would end the modal state without giving the components under the
    // mouse back their hover, and would pass the focus on to whatever the framework picks.
    field->exitModalState (0);
    static_cast<Field&> (*field).handFocusBack();
    field->setVisible (false);

    // The field (and a callback that may be running in it) goes once the current event is done.
    juce::MessageManager::callAsync ([field, callbacks] {});
}
} // namespace tdx
