#include "script/scripter/form_writer.h"

#include "platform/item_collection.h"
#include "platform/text_compare.h"
#include "platform/variant_convert.h"
#include "script/scripter/event_binding.h"
#include "script/scripter/form_text.h"
#include "script/scripter/form_values.h"

namespace koralind::script {

using platform::TPropInfo;
using platform::TTypeKind;
using platform::Variant;

namespace {

class FormWriter {
public:
    std::string Write(const platform::TComponent& root) {
        Object(root, 0);
        for (std::size_t i = 0; i < root.ComponentCount(); ++i) {
            const platform::TComponent* child = root.Components(i);
            if (!child->Name().empty()) Object(*child, 1);
        }
        Indent(0);
        text_ += "end\n";
        return std::move(text_);
    }

private:
    void Object(const platform::TComponent& component, int depth) {
        Indent(depth);
        text_ += "object " + component.Name() + ": " + component.ClassName() + "\n";
        Properties(component, "", depth + 1);
        if (depth > 0) {
            Indent(depth);
            text_ += "end\n";
        }
    }

    void Properties(const platform::TObject& object, const std::string& prefix, int depth) {
        for (const TPropInfo* property : object.ClassInfo().Properties()) {
            if (platform::SameText(property->Name, "Name") && prefix.empty()) continue;
            Property(object, *property, prefix, depth);
        }
        for (const TDefinedProperty* defined : DefinedProperties(object.ClassInfo())) {
            TFormValue value;
            if (defined->Write(object, value)) Line(prefix + defined->Name, value, depth);
        }
    }

    void Property(const platform::TObject& object, const TPropInfo& property,
                  const std::string& prefix, int depth) {
        const std::string path = prefix + property.Name;
        switch (property.Kind) {
            case TTypeKind::tkMethod: {
                std::string handler =
                    RecordedHandlerName(const_cast<platform::TObject&>(object), property.Name);
                if (!handler.empty()) Line(path, Ident(handler), depth);
                return;
            }
            case TTypeKind::tkClass:
                ClassProperty(object, property, path, depth);
                return;
            default:
                if (property.GetValue && property.SetValue) {
                    Line(path, Scalar(property, property.GetValue(object)), depth);
                }
                return;
        }
    }

    void ClassProperty(const platform::TObject& object, const TPropInfo& property,
                       const std::string& path, int depth) {
        const platform::TObject* value = property.GetObject(object);
        if (value == nullptr) return;
        if (const auto* component = dynamic_cast<const platform::TComponent*>(value)) {
            if (property.SetObject && !component->Name().empty()) {
                Line(path, Ident(component->Name()), depth);
            }
        } else if (const auto* collection = dynamic_cast<const platform::TCollection*>(value)) {
            Collection(*collection, path, depth);
        } else {
            Properties(*value, path + ".", depth);
        }
    }

    void Collection(const platform::TCollection& collection, const std::string& path, int depth) {
        Indent(depth);
        text_ += path + " = <";
        for (int i = 0; i < collection.Count(); ++i) {
            text_ += '\n';
            Indent(depth + 1);
            text_ += "item\n";
            Properties(collection.Items(i), "", depth + 2);
            Indent(depth + 1);
            text_ += "end";
        }
        text_ += ">\n";
    }

    static TFormValue Ident(const std::string& name) {
        TFormValue value;
        value.Kind = TFormValue::TKind::Ident;
        value.Text = name;
        return value;
    }

    static TFormValue Scalar(const TPropInfo& property, const Variant& variant) {
        TFormValue value;
        if (property.Kind == TTypeKind::tkSet) {
            value.Kind = TFormValue::TKind::Set;
            value.SetElements = FormSetElements(
                property.TypeName, static_cast<std::uint32_t>(platform::VarToInteger(variant)));
            return value;
        }
        switch (platform::VarType(variant)) {
            case platform::varBoolean:
                return Ident(platform::VarToBoolean(variant) ? "True" : "False");
            case platform::varSmallint:
            case platform::varInteger:
            case platform::varByte:
                value.Kind = TFormValue::TKind::Integer;
                value.Integer = platform::VarToInteger(variant);
                return value;
            case platform::varSingle:
            case platform::varDouble:
            case platform::varCurrency:
            case platform::varDate:
                value.Kind = TFormValue::TKind::Float;
                value.Float = platform::VarToDouble(variant);
                return value;
            default:
                value.Kind = TFormValue::TKind::String;
                value.Text = platform::VarToStr(variant);
                return value;
        }
    }

    void Line(const std::string& path, const TFormValue& value, int depth) {
        Indent(depth);
        text_ += path + " = " + Text(value, depth + 1) + "\n";
    }

    static std::string Text(const TFormValue& value, int depth) {
        using TKind = TFormValue::TKind;
        switch (value.Kind) {
            case TKind::Integer:
                return std::to_string(value.Integer);
            case TKind::Float:
                return FormNumber(value.Float);
            case TKind::String:
                return FormQuoted(value.Text);
            case TKind::Ident:
                return value.Text;
            case TKind::Binary:
                return FormBinary(value.Text, depth * 2);
            case TKind::Set: {
                std::string text = "[";
                for (const std::string& element : value.SetElements) {
                    text += (text.size() > 1 ? ", " : "") + element;
                }
                return text + "]";
            }
            case TKind::List: {
                std::string text = "(";
                for (const TFormValue& item : value.ListItems) {
                    text += "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                            Text(item, depth + 1);
                }
                return text + ")";
            }
            case TKind::Collection:
                break;
        }
        return "";
    }

    void Indent(int depth) { text_.append(static_cast<std::size_t>(depth) * 2, ' '); }

    std::string text_;
};

}  // namespace

std::string WriteFormText(const platform::TComponent& root) {
    return FormWriter().Write(root);
}

}  // namespace koralind::script
