// The recycling scroll list: the script says how many items there are and
// fills each clone of the item template when it comes into view.
//
//   list.handleRenderer += (index, item) => item.GetComponent<Text>().text = levels[index].name;
//   list.handleSelected += (index, item) => Open(levels[index]);
//   list.ItemCount = levels.Count;
//
// Only the items near the window are alive; a clone that leaves it is reused
// for another item, so a handler must fill every part of the item it shows.
using System;
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace Velmora.UI {
  public enum Orientation {
    Portrait = 0,   // scrolls down; a line is a row, its items run left to right
    Landscape = 1,  // scrolls right; a line is a column, its items run top to bottom
  }

  [NativeClass("Velmora::UI::ScrollList", "ui/ScrollList.h")]
  public sealed class ScrollList : ToggleGroup {
    internal ScrollList() {}

    // Fill `item` with the data of item `index`. Subscriptions belong to the
    // list, whichever wrapper of it added them; a handler that throws is logged.
    public event Action<int, SceneObject> handleRenderer {
      add { if (value != null) AddHandler(0, value); }
      remove { RemoveHandler(0, value); }
    }
    // Item `index` was clicked (each click, also of the item already selected).
    public event Action<int, SceneObject> handleSelected {
      add { if (value != null) AddHandler(1, value); }
      remove { RemoveHandler(1, value); }
    }

    // The item template, beside the content under the same parent; null: the list does nothing.
    public extern SceneObject itemRenderer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Items per line; 0 or less: as many as fit across the viewport.
    public extern int fixedCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Spacing between neighbours: x between columns, y between rows.
    public Vector2 gap {
      get { Vector2 v; GetGap(out v); return v; }
      set { SetGap(ref value); }
    }
    public extern Orientation orientation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Setting it (also to the same value) clears the selection and renders
    // every visible item afresh; a negative count is 0, with an error line.
    public extern int ItemCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // -1 for none. Below 0 it is the value only when allowSwitchOff, else 0;
    // at most ItemCount - 1.
    public extern int SelectedIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    void RemoveHandler(int which, Action<int, SceneObject> value) {
      object[] current = Handlers(which);
      for (int i = current.Length - 1; i >= 0; --i)
        if ((Delegate)current[i] == (Delegate)value) {
          RemoveHandlerAt(which, i);
          return;
        }
    }

    [MethodImpl(MethodImplOptions.InternalCall)] extern void AddHandler(int which, Action<int, SceneObject> handler);
    [MethodImpl(MethodImplOptions.InternalCall)] extern object[] Handlers(int which);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveHandlerAt(int which, int index);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetGap(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGap(ref Vector2 value);
  }
}
