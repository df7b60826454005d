#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace tesk::pad
{

/** One pad setup as the templates menu offers it. Targets are parameter ids, never positions, so a
    template survives any change to the order of the target list. */
struct Template
{
    juce::String name;
    bool corners = false;                 // CORNERS mode, else AXES
    std::array<juce::String, 4> t;        // axis targets X, Y, Z, W ("" = none)
    std::array<juce::String, 4> c;        // corner targets W, X, Y, Z ("" = none)
    std::array<bool, 4> d { false, false, false, false };  // corner pulls its target down

    bool operator== (const Template&) const = default;
};

/** The twelve factory templates in menu order; "THE HAMMER" first. */
std::vector<Template> padTemplates();

//==============================================================================
// The user's own templates: one XML file, a PADTEMPLATES root with one TEMPLATE element each.

/** What reading the templates file found. `readable` is false only when a file exists but cannot
    be opened or parsed, or holds something else: then `list` is empty although the file may well
    hold the user's work, and nothing may write over it. A missing or empty file is readable and
    holds no templates. Only TEMPLATE elements are templates; every write carries the rest of the
    file as it came: the root's attributes, other elements and comments, and a template's own
    attributes and elements that this version does not know while the template stays as it is. */
struct UserTemplates
{
    std::vector<Template> list;
    std::shared_ptr<const juce::XmlElement> source;     // the file's root as read; null for none
    bool readable = true;
    juce::String error;     // why the file could not be read, in capitals
};

UserTemplates readTemplateFile (const juce::File& file);

/** Replaces the file with the list. Creates the folder first. Refuses to touch a file that
    exists but cannot be read back, since that would destroy templates we could not see.
    A failed result carries a message in capitals for the status line. */
juce::Result writeTemplateFile (const juce::File& file, const std::vector<Template>& list);

/** The name a typed template name is stored under: trimmed, in capitals. */
juce::String templateNameFor (const juce::String& typed);

/** Saves tpl under templateNameFor (tpl.name): any template of that name is dropped, the new one
    goes last. Fails without writing when the name is blank or the file cannot be read. */
juce::Result saveTemplate (const juce::File& file, Template tpl);

/** Removes every template of exactly this name. Fails without writing when the file cannot be
    read. */
juce::Result deleteTemplate (const juce::File& file, const juce::String& name);

} // namespace tesk::pad
